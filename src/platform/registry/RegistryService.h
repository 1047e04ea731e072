// The registry service: reads a value of the registry store with a default.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <string_view>

namespace KRSCommonDialog::registry {

// Root key handle values, as the registry API numbers them.
constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
constexpr uint32_t HKEY_CURRENT_USER = 0x80000001u;
constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr uint32_t HKEY_USERS = 0x80000003u;

class RegistryService {
public:
    virtual ~RegistryService() = default;

    // The stored value (a string, a 32-bit integer for dword, an array of bytes for hex), or
    // `defaultValue` when the store has no such value. A store that exists but can't be read or
    // parsed is an AutomationError naming the file (and the line for a syntax error).
    virtual Variant ReadValue(uint32_t rootKey, std::u16string_view keyPath,
                              std::u16string_view valueName, const Variant& defaultValue) = 0;
};

// The registry service object of the calling thread, created on its first use there.
RegistryService& threadRegistryService();

} // namespace KRSCommonDialog::registry
