// The localised string table: language selection, registration and lookup. Its state (language
// offset and table) is held once per thread. A thread's first lookup, registration or language
// query initialises it (InitResources) if no Global has done so on that thread; a failure of
// that initialisation propagates from the call that triggered it, and the next call tries again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::resources {

// Reads the language setting through the registry service and rebuilds the calling thread's
// table. A registry failure propagates as AutomationError.
void InitResources();

// Makes every later InitResources, on any thread, select the language `lcid`
// (settings::kLcidGerman or kLcidEnglish) in place of the setting; 0 goes back to the setting. For
// a tool's option that chooses the language of one run.
void overrideLanguage(int32_t lcid);

// The text of `id` in the thread's language, or "Resource <id> not found".
std::u16string GetResString(int32_t id);

// Registers one text per language (index 0 German, 1 English); a key already present keeps the
// text registered first.
void AddResource(int32_t id, const std::vector<std::u16string>& texts);

void LoadCommonResources();
void LoadResourceTable();

// 0 while German is selected, 100000 for English.
int32_t languageOffset();

constexpr int32_t kEnglishOffset = 100000;

// One row of the registration tables: an id with its German and English text.
struct ResourceText {
    int32_t id;
    const char16_t* german;
    const char16_t* english;
};

// The rows that LoadCommonResources and LoadResourceTable register; every id stands in one row of
// the two.
std::span<const ResourceText> commonResourceTexts();
std::span<const ResourceText> resourceTableTexts();

} // namespace KRSCommonDialog::resources

#pragma GCC visibility pop
