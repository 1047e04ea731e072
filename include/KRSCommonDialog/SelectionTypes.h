// What the pickers list: the type values of Global's pickers (<KRSCommonDialog/Global.h>), of the
// selection controls and of the project database's names, in the core so that every layer names
// them from here.
#pragma once

#include <cstdint>

namespace KRSCommonDialog {

// What the index text picker offers. Any 32-bit value is accepted where this is a parameter.
enum class EIndexTextType : int32_t { ittText = 256, ittGroup = 16, ittPrefix = 64 };

// Which items the item pickers list (a bit set). Any 32-bit value is accepted where this is a
// parameter.
enum class EItemType : int32_t { itInteger = 16, itNumeric = 32, itAll = 256 };

} // namespace KRSCommonDialog
