// The .reg reader on any bytes: it either parses or fails with AutomationError, and whatever it
// parses survives the writer and the reader again unchanged, in both encodings.
#include "platform/registry/RegistryStore.h"

#include <KRSCommonDialog/Automation.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using KRSCommonDialog::AutomationError;
using KRSCommonDialog::registry::RegistryStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RegistryStore store;
    try {
        store = RegistryStore::parse(bytes, "fuzz.reg");
    } catch (const AutomationError&) {
        return 0;
    }
    for (const bool utf16 : {true, false}) {
        const std::string written = store.serialize(utf16);
        try {
            if (!(RegistryStore::parse(written, "written.reg") == store))
                std::abort();
        } catch (const AutomationError&) {
            std::abort(); // what the writer writes must read back
        }
    }
    return 0;
}
