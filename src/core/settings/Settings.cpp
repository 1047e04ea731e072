#include "core/settings/Settings.h"

#include "core/registry/RegistryService.h"
#include "core/registry/RegistryStore.h"

#include <KRSCommonDialog/Automation.h>

#include <mutex>

namespace KRSCommonDialog::settings {

namespace {

std::mutex g_overrideMutex;
std::optional<std::filesystem::path> g_projectOverride;

// The key's path in the store, with its hive.
std::u16string fullKey() {
    return u"HKEY_LOCAL_MACHINE\\" + std::u16string(kSystemKey);
}

std::u16string_view nameOf(Value value) {
    return value == Value::Language ? kLanguageValue : kProjectDatabaseValue;
}

Variant read(std::u16string_view name, const Variant& defaultValue) {
    return registry::threadRegistryService().ReadValue(registry::HKEY_LOCAL_MACHINE, kSystemKey,
                                                       name, defaultValue);
}

} // namespace

std::string systemKeyName() {
    return "HKEY_LOCAL_MACHINE\\" + toUtf8(kSystemKey);
}

int32_t languageId() {
    const Variant value = read(kLanguageValue, Variant(int32_t{kLcidGerman}));
    try {
        return value.toInt32();
    } catch (const AutomationError& e) {
        // Only a stored value can fail to convert, so there is a file to name.
        const auto file = registry::readLocation();
        throw AutomationError(e.hresult(),
                              "The language setting " + toUtf8(kLanguageValue) + " under " +
                                  systemKeyName() + " in " +
                                  (file ? file->string() : std::string("the registry store")) +
                                  " is not a 32-bit number: " + e.description());
    }
}

std::optional<std::filesystem::path> projectDatabase() {
    if (auto chosen = projectDatabaseOverride())
        return chosen;
    const Variant value = read(kProjectDatabaseValue, Variant());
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

void overrideProjectDatabase(std::optional<std::filesystem::path> file) {
    const std::lock_guard lock(g_overrideMutex);
    g_projectOverride = std::move(file);
}

std::optional<std::filesystem::path> projectDatabaseOverride() {
    const std::lock_guard lock(g_overrideMutex);
    return g_projectOverride;
}

std::optional<std::filesystem::path> fileHolding(Value value) {
    const auto file = registry::readLocation();
    if (!file || !registry::readValue(*file, fullKey(), nameOf(value)))
        return std::nullopt;
    return file;
}

void storeLanguageId(int32_t lcid) {
    if (lcid != kLcidGerman && lcid != kLcidEnglish)
        throw AutomationError(hr::E_INVALIDARG, "The language id " + std::to_string(lcid) +
                                                    " is neither 1031 (German) nor 1033 (English)");
    registry::updateCurrent([&](registry::RegistryStore& store) {
        store.setValue(fullKey(), kLanguageValue,
                       registry::RegValue::dword(static_cast<uint32_t>(lcid)));
    });
}

void storeProjectDatabase(const std::filesystem::path& file) {
    registry::updateCurrent([&](registry::RegistryStore& store) {
        store.setValue(fullKey(), kProjectDatabaseValue,
                       registry::RegValue::string(fromUtf8(file.string())));
    });
}

bool removeValue(Value value) {
    // Nothing to remove: no file is created for it.
    if (!fileHolding(value))
        return false;
    bool removed = false;
    registry::updateCurrent([&](registry::RegistryStore& store) {
        removed = store.deleteValue(fullKey(), nameOf(value));
    });
    return removed;
}

std::filesystem::path userFile() {
    return registry::writeLocation();
}

} // namespace KRSCommonDialog::settings
