// The system's settings: values under HKEY_LOCAL_MACHINE\SOFTWARE\Telmark GmbH\Korvana\4.0 in
// the registry store, read through the registry service. Every reader of a setting reads it
// here, so that each setting has one key, one name and one rule for its stored forms. The store
// is read anew on every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::settings {

// The key of the settings, below HKEY_LOCAL_MACHINE.
inline constexpr std::u16string_view kSystemKey = u"SOFTWARE\\Telmark GmbH\\Korvana\\4.0";
inline constexpr std::u16string_view kLanguageValue = u"LCID";
inline constexpr std::u16string_view kProjectDatabaseValue = u"ProjectDatabase";

// The language ids that select a dialog language.
inline constexpr int32_t kLcidGerman = 1031;
inline constexpr int32_t kLcidEnglish = 1033;

// The language id that "LCID" holds: a dword, or any other value that converts to a 32-bit
// number, such as the string "1033"; 1031 when the value is not set. A value that does not
// convert is an AutomationError that names the value, the key and the registry file.
int32_t languageId();

// The file that "ProjectDatabase" names; std::nullopt when the value is not set or empty. A value
// that is no string is an AutomationError (type mismatch) that names the value and the key.
std::optional<std::filesystem::path> projectDatabase();

// "HKEY_LOCAL_MACHINE\SOFTWARE\Telmark GmbH\Korvana\4.0", for messages.
std::string systemKeyName();

// From now on projectDatabase() returns `file` in this process, whatever the setting says (a
// tool's --project); std::nullopt goes back to the setting. Set it before the first reader runs:
// readers on other threads see it, but nothing already open is reopened.
void overrideProjectDatabase(std::optional<std::filesystem::path> file);
// The file overrideProjectDatabase() set, if any.
std::optional<std::filesystem::path> projectDatabaseOverride();

// The settings, for the functions that find or remove one.
enum class Value { Language, ProjectDatabase };

// The registry file that holds the setting, or std::nullopt when the store that is read has no
// such value (every reader then takes the default).
std::optional<std::filesystem::path> fileHolding(Value value);

// Write the user's settings file (registry::updateCurrent: KORVANA_REGISTRY or the XDG file,
// seeded from the system-wide file on its first write). Failures of the store are thrown as it
// throws them; a language id other than kLcidGerman or kLcidEnglish is E_INVALIDARG.
void storeLanguageId(int32_t lcid);
void storeProjectDatabase(const std::filesystem::path& file);
// Removes the setting from the user's settings file; false when the store read had none.
bool removeValue(Value value);
// The file those writes go to.
std::filesystem::path userFile();

} // namespace KRSCommonDialog::settings

#pragma GCC visibility pop
