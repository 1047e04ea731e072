// The pickers' side of the selection controls: the component's contract (program ids and
// dispatch ids, contracts/PropertyPages.h) and the property calls the pickers make. The controls
// themselves belong to another component, created by program id; the pickers never see its
// headers.
#pragma once

#include "core/automation/DispatchHelpers.h"
#include "core/contracts/PropertyPages.h"

#include <KRSCommonDialog/Automation.h>

namespace KRSCommonDialog::select {

// The pickers read and write the controls' properties by their dispatch ids.
using automation::getProperty;
using automation::putProperty;

} // namespace KRSCommonDialog::select
