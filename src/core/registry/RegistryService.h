// The registry service: reads a value of the registry store with a default.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <string_view>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::registry {

// Root key handle values, as the registry API numbers them.
constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
constexpr uint32_t HKEY_CURRENT_USER = 0x80000001u;
constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr uint32_t HKEY_USERS = 0x80000003u;
constexpr uint32_t HKEY_CURRENT_CONFIG = 0x80000005u;

class RegistryService {
public:
    virtual ~RegistryService() = default;

    // The stored value, or `defaultValue` when the store has no such value. `keyPath` is below
    // the root key (u"" is the root key itself). The store is read anew on every call, by
    // scanning the file for the value (no tree is built). Kinds:
    // string and expand string -> string; dword -> 32-bit integer of the same bit pattern;
    // qword -> double when it is exact, else a string of its decimal digits; multi string ->
    // array of strings; binary -> array of 16-bit integers, one per byte. An unknown root key is
    // E_INVALIDARG; a store that exists but can't be read or parsed is an AutomationError naming
    // the file (and the line for a syntax error).
    virtual Variant ReadValue(uint32_t rootKey, std::u16string_view keyPath,
                              std::u16string_view valueName, const Variant& defaultValue) = 0;
};

// The registry service object of the calling thread, created on its first use there.
RegistryService& threadRegistryService();

} // namespace KRSCommonDialog::registry

#pragma GCC visibility pop
