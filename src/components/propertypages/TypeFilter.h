// The type filter of the item lists: which automation types of items a list shows.
#pragma once

#include <cstdint>
#include <vector>

namespace KRSCommonDialog::propertypages {

// Whether an item of automation type `code` passes the type filter (a bit set: 16 integer
// types, 32 numeric types, 256 all; a value with none of these bits passes every item).
bool passesTypeFilter(int32_t code, int32_t filter);
// The codes that pass `filter`, for counting them in the database; empty when every code does.
std::vector<int32_t> typeFilterCodes(int32_t filter);

} // namespace KRSCommonDialog::propertypages
