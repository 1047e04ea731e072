/*
 * Reads the language id and the project database path from the system key and turns the stored
 * variants into typed results. Both readers go through one helper that supplies a default for an
 * unset value, then apply their own rule to what comes back. Nothing is cached here, so each call
 * asks the calling thread's registry service again.
 */
#include "core/settings/Settings.h"

#include "core/registry/RegistryService.h"
#include "core/registry/RegistryStore.h"

#include <KRSCommonDialog/Automation.h>

namespace KRSCommonDialog::settings {

namespace {

Variant read(std::u16string_view name, const Variant& defaultValue) {
    return registry::threadRegistryService().ReadValue(registry::HKEY_LOCAL_MACHINE, kSystemKey,
                                                       name, defaultValue);
}

} // namespace

std::string systemKeyName() {
    return "HKEY_LOCAL_MACHINE\\" + toUtf8(kSystemKey);
}

int32_t languageId() {
    // Read outside the try block, so a failure of the registry itself leaves unchanged and is not
    // reported as a bad number.
    const Variant value = read(kLanguageValue, Variant(int32_t{kLcidGerman}));
    try {
        return value.toInt32();
    } catch (const AutomationError& e) {
        // Only a stored value can fail to convert, so there is a file to name.
        const auto file = registry::readLocation();
        // The original error code is kept; only the description is extended.
        throw AutomationError(e.hresult(),
                              "The language setting " + toUtf8(kLanguageValue) + " under " +
                                  systemKeyName() + " in " +
                                  (file ? file->string() : std::string("the registry store")) +
                                  " is not a 32-bit number: " + e.description());
    }
}

std::optional<std::filesystem::path> projectDatabase() {
    const Variant value = read(kProjectDatabaseValue, Variant());
    // An unset value comes back as the empty default and must be sorted out before the string
    // check, which would reject it.
    if (value.isEmpty())
        return std::nullopt;
    if (!value.isString())
        throw AutomationError(hr::CTL_E_TYPEMISMATCH,
                              "The registry value " + toUtf8(kProjectDatabaseValue) + " under " +
                                  systemKeyName() + " is no string but " + value.typeName());
    if (value.asString().empty())
        return std::nullopt;
    return std::filesystem::path(toUtf8(value.asString()));
}

} // namespace KRSCommonDialog::settings
