// The pickers' side of the selection controls: the component's contract (program ids and
// dispatch ids, contracts/PropertyPages.h) and the property calls the pickers make. The controls
// themselves belong to another component, created by program id; the pickers never see its
// headers.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include "contracts/PropertyPages.h"

#include <array>
#include <string_view>

namespace KRSCommonDialog::select {

// The control's property `id`.
inline Variant getProperty(IDispatch& control, DispId id) {
    return control.invoke(id, dispatch::kPropertyGet, {});
}

inline void putProperty(IDispatch& control, DispId id, Variant value) {
    std::array<Variant, 1> args{std::move(value)};
    control.invoke(id, dispatch::kPropertyPut, args);
}

} // namespace KRSCommonDialog::select
