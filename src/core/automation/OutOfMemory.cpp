#include "core/automation/OutOfMemory.h"

#include <KRSCommonDialog/Automation.h>

#include <string>

namespace KRSCommonDialog::automation {

namespace {
// Built at start-up, while memory is there; copying it allocates nothing (its description fits
// the string's inline buffer).
const AutomationError g_outOfMemory(hr::E_OUTOFMEMORY, "Out of memory");
} // namespace

void throwOutOfMemory(std::string_view where) {
    try {
        std::string description = "Out of memory: ";
        description += where;
        description += " needs more memory than is available";
        throw AutomationError(hr::E_OUTOFMEMORY, description);
    } catch (const std::bad_alloc&) {
        throw g_outOfMemory;
    }
}

} // namespace KRSCommonDialog::automation
