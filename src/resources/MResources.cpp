#include "MResources.h"

#include "platform/registry/RegistryService.h"
#include "platform/registry/RegistryStore.h"

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace KRSCommonDialog::resources {

namespace {

constexpr int32_t kGerman = 1031;
constexpr int32_t kEnglish = 1033;

struct ModuleState {
    int32_t languageOffset = 0;
    std::unordered_map<std::string, std::u16string> table;
};

// Module state exists once per thread: each thread selects its own language.
thread_local ModuleState t_state;

std::string keyOf(int64_t number) {
    // Appended rather than "R" + ...: GCC 12 warns falsely (-Wrestrict) on that at -O3.
    std::string key = "R";
    key += std::to_string(number);
    return key;
}

constexpr ResourceText kCommonResources[] = {
    {10, u"OK", u"OK"},
    {11, u"Abbrechen", u"Cancel"},
    {12, u"&Hilfe", u"&Help"},
    {20, u"KopieVon", u"CopyOf"},
    {21, u"Kopie(", u"Copy("},
    {22, u")Von", u")Of"},
    {25, u"Doppelter Name", u"Name already in use"},
    {26, u"Namensfeld muß einen eindeutigen Bezeichner angeben",
     u"Name field must have a unique identifier (name)"},
    {27, u"Fehler: <DataError>  geänderter Datensatz wird wiederhergestellt",
     u"Error: <DataError>  changes are aborted (original value restored)"},
    {30, u"Strg+", u"Ctrl+"},
    {31, u"Umsch+", u"Shift+"},
    {32, u"Alt+", u"Alt+"},
};

} // namespace

void InitResources() {
    const Variant value = registry::threadRegistryService().ReadValue(
        registry::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Telmark GmbH\\Korvana\\4.0", u"LCID",
        Variant(static_cast<int16_t>(kGerman)));
    int32_t lcid = 0;
    try {
        lcid = value.toInt32();
    } catch (const AutomationError& e) {
        // Only a stored value can fail to convert, so there is a file to name.
        const auto file = registry::readLocation();
        throw AutomationError(e.hresult(),
                              "The language setting LCID under "
                              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0 in " +
                                  (file ? file->string() : std::string("the registry store")) +
                                  " is not a 32-bit number: " + e.description());
    }
    // Any other language id keeps whatever this thread selected before.
    if (lcid == kGerman)
        t_state.languageOffset = 0;
    else if (lcid == kEnglish)
        t_state.languageOffset = kEnglishOffset;
    t_state.table.clear();
    LoadCommonResources();
    LoadResourceTable();
}

void AddResource(int32_t id, const std::vector<std::u16string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
        // emplace keeps the text registered first, as a duplicate registration is ignored.
        t_state.table.emplace(
            keyOf(int64_t{id} + int64_t{kEnglishOffset} * static_cast<int64_t>(i)), texts[i]);
    }
}

void LoadCommonResources() {
    for (const auto& e : kCommonResources)
        AddResource(e.id, {e.german, e.english});
}

std::u16string GetResString(int32_t id) {
    const int64_t number = int64_t{id} + t_state.languageOffset;
    if (number >= INT32_MIN && number <= INT32_MAX) {
        const auto found = t_state.table.find(keyOf(number));
        if (found != t_state.table.end())
            return found->second;
    }
    const std::string digits = std::to_string(id);
    return u"Resource " + std::u16string(digits.begin(), digits.end()) + u" not found";
}

int32_t languageOffset() {
    return t_state.languageOffset;
}

} // namespace KRSCommonDialog::resources
