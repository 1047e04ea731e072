#include "core/resources/MResources.h"

#include "core/settings/Settings.h"

#include <KRSCommonDialog/Automation.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace KRSCommonDialog::resources {

namespace {

// Hashes std::string and std::string_view alike, so that a lookup builds its key on the stack.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
        return std::hash<std::string_view>{}(key);
    }
};

struct ModuleState {
    bool initialised = false;
    int32_t languageOffset = 0;
    std::unordered_map<std::string, std::u16string, KeyHash, std::equal_to<>> table;
};

// The language of every thread when a tool chose one for the run, else 0.
std::atomic<int32_t> g_languageOverride{0};

// Module state exists once per thread: each thread selects its own language.
thread_local ModuleState t_state;

// A thread's first use of the table, also without a Global (a host calling only the engines),
// reads the language setting, so no caller ever meets an empty table.
ModuleState& state() {
    if (!t_state.initialised)
        InitResources();
    return t_state;
}

// "R" and the decimal digits of `number`, written into `buffer`.
std::string_view keyOf(int64_t number, std::array<char, 24>& buffer) {
    buffer[0] = 'R';
    const auto [end, ec] = std::to_chars(buffer.data() + 1, buffer.data() + buffer.size(), number);
    (void)ec; // 23 characters hold every int64_t
    return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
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

void overrideLanguage(int32_t lcid) {
    g_languageOverride = lcid;
}

void InitResources() {
    // A language chosen for the run wins over the setting.
    const int32_t chosen = g_languageOverride;
    const int32_t lcid = chosen ? chosen : settings::languageId();
    // Any other language id keeps whatever this thread selected before.
    if (lcid == settings::kLcidGerman)
        t_state.languageOffset = 0;
    else if (lcid == settings::kLcidEnglish)
        t_state.languageOffset = kEnglishOffset;
    t_state.table.clear();
    // Set before loading, as AddResource goes through state().
    t_state.initialised = true;
    LoadCommonResources();
    LoadResourceTable();
}

void AddResource(int32_t id, const std::vector<std::u16string>& texts) {
    ModuleState& s = state();
    std::array<char, 24> buffer;
    for (size_t i = 0; i < texts.size(); ++i) {
        // try_emplace keeps the text registered first, as a duplicate registration is ignored.
        s.table.try_emplace(
            std::string(
                keyOf(int64_t{id} + int64_t{kEnglishOffset} * static_cast<int64_t>(i), buffer)),
            texts[i]);
    }
}

std::span<const ResourceText> commonResourceTexts() {
    return kCommonResources;
}

void LoadCommonResources() {
    for (const auto& e : kCommonResources)
        AddResource(e.id, {e.german, e.english});
}

std::u16string GetResString(int32_t id) {
    const ModuleState& s = state();
    const int64_t number = int64_t{id} + s.languageOffset;
    if (number >= INT32_MIN && number <= INT32_MAX) {
        std::array<char, 24> buffer;
        const auto found = s.table.find(keyOf(number, buffer));
        if (found != s.table.end())
            return found->second;
    }
    const std::string digits = std::to_string(id);
    return u"Resource " + std::u16string(digits.begin(), digits.end()) + u" not found";
}

int32_t languageOffset() {
    return state().languageOffset;
}

} // namespace KRSCommonDialog::resources
