/*
 * Checks the lookup of dialog texts by number: the German and English wording, the choice of
 * language from the registry, missing ids, repeated registrations and loading errors. The loaded
 * table and the chosen language belong to the calling thread, so a test usually loads them first,
 * under a registry that is in force only during the load, and then asks for texts. What one load
 * selects can carry over to the next on the same thread, so the order of loads within a test
 * matters.
 */
#include "Failures.h"
#include "ScopedRegistry.h"
#include "core/resources/MResources.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <thread>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::resources;
using krstest::ScopedRegistry;

namespace {

// One row of expectations, in UTF-8 like the result of text(). The id is the German key; the
// English text is stored under id + 100000, so 501 is found as 100501 while English is selected.
struct Expected {
    int32_t id;
    const char* german;
    const char* english;
};

// Every text of the table, as the dialogs must show it.
const Expected kExpected[] = {
    {10, "OK", "OK"},
    {11, "Abbrechen", "Cancel"},
    {12, "&Hilfe", "&Help"},
    {20, "KopieVon", "CopyOf"},
    {21, "Kopie(", "Copy("},
    {22, ")Von", ")Of"},
    {25, "Doppelter Name", "Name already in use"},
    {26, "Namensfeld muß einen eindeutigen Bezeichner angeben",
     "Name field must have a unique identifier (name)"},
    {27, "Fehler: <DataError>  geänderter Datensatz wird wiederhergestellt",
     "Error: <DataError>  changes are aborted (original value restored)"},
    {30, "Strg+", "Ctrl+"},
    {31, "Umsch+", "Shift+"},
    {32, "Alt+", "Alt+"},
    {100, "Korvana-Item auswählen", "Select Korvana Item"},
    {200, "Korvana-Indextext auswählen", "Select Korvana Index Text"},
    {201, "Korvana-Indexgruppe auswählen", "Select Korvana Index Group"},
    {202, "Korvana-Index-Präfix auswählen", "Select Korvana Index Prefix"},
    {700, "Korvana-Items auswählen", "Select Korvana Items"},
    {501, "Indextext bearbeiten", "Edit Index Text"},
    {502, "&Indextext", "&Index Text"},
    {503, "Vorschau", "Preview"},
    {510, "Parameter", "Parameter"},
    {511, "&Vorkommastellen", "Integral &digits"},
    {512, "&Nachkommastellen", "F&ractional digits"},
    {513, "Führende N&ullen", "&Leading zeros"},
    {514, "Ite&ms", "Ite&ms"},
    {515, "Inde&xtext", "Inde&x Text"},
    {516, "Inde&xgruppe", "Inde&x Group"},
    {517, "Item hinzufügen", "Add Item"},
    {518, "Item entfernen", "Remove Item"},
    {519, "Item nach oben verschieben", "Move up Item"},
    {520, "Item nach unten verschieben", "Move down Item"},
    {521, "Indextext suchen", "Search Index Text"},
    {522, "Indexgruppe suchen", "Search Index Group"},
    {523, "Datums-/Zeitformat auswählen", "Choose Date-/Time format"},
    {530, "Formatierung", "Formatting"},
    {531, "&Einfügen", "In&sert"},
    {532, "Formatierung an der Cursor-Position in den Indextext einfügen",
     "Insert formatting at cursor position into Index Text"},
    {540, "&Dezimal", "I&nteger"},
    {541, "&Fließkomma", "&Floating point"},
    {542, "Hexade&zimal", "H&exadecimal"},
    {543, "&Oktal", "&Octal"},
    {544, "&Binär ", "&Binary"},
    {545, "&Text", "&Text"},
    {546, "Indextext(fe&st)", "Index Text (&constant)"},
    {547, "Indextext(v&ariabel)", "Index Text (v&ariable)"},
    {548, "Dat&ums-/Zeitformat (System)", "&Date-/Time format (System)"},
    {549, "Datu&ms-/Zeitformat (variabel)", "Date-/Time format (va&riable)"},
    {590, "Es ist kein Item zum Einfügen ausgewählt!", "There is no Item selected for insertion!"},
    {591, "Es ist kein Indextext zum Einfügen angegeben!",
     "There is no Index Text given for insertion!"},
    {592, "Es ist keinw Indexgruppe zum Einfügen angegeben!",
     "There is no Index Group given for insertion!"},
    {600, "Datums-/Zeitformatierung bearbeiten", "Edit date/time formatting"},
    {601, "&Formatierungstext", "&Formatting text"},
    {602, "&Vorschau", "&Preview"},
    {603, "&Datumsformate", "&Date formats"},
    {604, "&Zeitformate", "&Time formats"},
    {605, "Format", "Format"},
    {606, "Beispiel", "Example"},
    {607, "Beschreibung", "Description"},
    {608, "&Einfügen", "&Insert"},
    {609, "", ""},
    {660,
     "Die Formatierung wird direkt vor/nach der aktuellen Position bereits verwendet\r\n"
     "Diese Formatierung kann an dieser Stelle nicht eingefügt werden",
     "This format string is already in use\r\nYou cannot place this format string here"},
    {620, "d|7|Tag (ein-/zweistellig)", "d|7|Day (one/two digits)"},
    {621, "dd|07|Tag (immer zweistellig)", "dd|07|Day (always two digits)"},
    {622, "ddd|So|Wochentagsname(abgekürzt)", "ddd|Su|Name of day (abbreviated)"},
    {623, "dddd|Sonntag|Wochentagsname", "dddd|Sunday|Name of day"},
    {624, "m|4|Monat (ein-/zweistellig)", "m|4|Month (one/two digits)"},
    {625, "mm|04|Monat (immer zweistellig)", "mm|04|Month (always two digits)"},
    {626, "mmm|Apr|Monatsname(abgekürzt)", "mmm|Apr|Name of month (abbreviated)"},
    {627, "mmmm|April|Monatsname", "mmmm|April|Name of month"},
    {628, "yy|02|Jahreszahl zweistellig", "yy|02|Year (two digits)"},
    {629, "yyyy|2002|Jahreszahl vierstellig", "yyyy|2002|Year (four digits)"},
    {640, "h|9|Stunde (ein-/zweistellig)", "h|9|Hour (one/two digits)"},
    {641, "hh|09|Stunde (immer zweistellig)", "hh|09| Hour (always two digits)"},
    {642, "n|8|Minute (ein-/zweistellig)", "n|8|Minute (one/two digits)"},
    {643, "nn|08|Minute (immer zweistellig)", "nn|08|Minute (always two digits)"},
    {644, "s|7|Sekunde (ein-/zweistellig)", "s|7|Second (one/two digits)"},
    {645, "ss|07|Sekunde (immer zweistellig)", "ss|07|Second (always two digits)"},
    {646, "AM/PM|AM|12-Stunden-Anzeige (Großbuchstaben)", "AM/PM|AM|12-hour clock (upper case)"},
    {647, "am/pm|am|12-Stunden-Anzeige (Kleinbuchstaben)", "am/pm|am|12-hour clock (lower case)"},
    {648, "A/P|A|12-Stunden-Anzeige (Großbuchstaben)", "A/P|A|12-hour clock (upper case)"},
    {649, "a/p|a|12-Stunden-Anzeige (Kleinbuchstaben)", "a/p|a|12-hour clock (lower case)"},
};

// Converts the UTF-16 result so that it can be compared with narrow literals. On a thread without
// a table this call loads one first, and may therefore throw.
std::string text(int32_t id) {
    return toUtf8(GetResString(id));
}

// InitResources has to run while the registry object is alive, which ends with this function.
// Later lookups on this thread use the loaded table and don't read the setting again.
void initWithLcid(int lcid) {
    auto registry = ScopedRegistry::withLcid(lcid);
    InitResources();
}

// Having no registry file differs from holding an unknown LCID: here German is selected outright,
// whatever the thread had before.
void initWithoutRegistry() {
    ScopedRegistry registry(std::nullopt);
    InitResources();
}

} // namespace

TEST(StringTable, EveryTextInBothLanguages) {
    for (int lcid : {1031, 1033}) {
        initWithLcid(lcid);
        for (const auto& e : kExpected)
            EXPECT_EQ(text(e.id), lcid == 1031 ? e.german : e.english)
                << "id " << e.id << ", LCID " << lcid;
    }
}

// A second row of an id would never show (the first registration wins), so each id has one.
TEST(StringTable, EveryIdIsRegisteredOnce) {
    std::map<int32_t, int> rows;
    // Both tables are counted into one map, so an id that stands once in each of them is found as
    // well as one repeated inside a table.
    for (const auto table : {commonResourceTexts(), resourceTableTexts()})
        for (const ResourceText& row : table)
            ++rows[row.id];
    for (const auto& [id, count] : rows)
        EXPECT_EQ(count, 1) << "id " << id;
}

// The steps build on each other, since the selected language stays with the thread between loads.
// 1036 selects nothing by itself, so it is tried after 1033, where it gives English, and after
// 1031, where it gives German.
TEST(StringTable, LanguageRules) {
    // GIVEN no registry value at all, THEN German.
    initWithoutRegistry();
    EXPECT_EQ(text(501), "Indextext bearbeiten");
    EXPECT_EQ(languageOffset(), 0);

    initWithLcid(1033);
    EXPECT_EQ(text(501), "Edit Index Text");

    // Another language id keeps the language this thread selected before.
    initWithLcid(1036);
    EXPECT_EQ(text(501), "Edit Index Text");
    initWithLcid(1031);
    EXPECT_EQ(text(501), "Indextext bearbeiten");
    initWithLcid(1036);
    EXPECT_EQ(text(501), "Indextext bearbeiten");
}

// The calling thread selects English first to show that a new thread doesn't inherit it: with 1036
// and no earlier choice of its own, the new thread falls back to German.
TEST(StringTable, FreshThreadWithUnknownLanguageIsGerman) {
    initWithLcid(1033);
    std::string inThread;
    std::thread([&] {
        initWithLcid(1036);
        inThread = text(501);
    }).join();
    EXPECT_EQ(inThread, "Indextext bearbeiten");
}

// The message carries the id the caller passed, not the key searched for: in English 9999 is
// looked up as 109999 and still reported as 9999. 630 lies in the gap between the date formats,
// which end at 629, and the time formats, which start at 640.
TEST(StringTable, NotFoundText) {
    for (int lcid : {1031, 1033}) {
        initWithLcid(lcid);
        EXPECT_EQ(text(9999), "Resource 9999 not found");
        EXPECT_EQ(text(-5), "Resource -5 not found");
        EXPECT_EQ(text(630), "Resource 630 not found");
        EXPECT_EQ(text(INT32_MIN), "Resource -2147483648 not found");
    }
    // English adds 100000 to the id: past the 32-bit range that is a missing text, not a wrap.
    EXPECT_EQ(text(INT32_MAX), "Resource 2147483647 not found");
    // The smallest id whose English key leaves the range: 2147383648 + 100000 = 2147483648, one
    // more than INT32_MAX. The loop above ended with 1033, so English is still selected.
    EXPECT_EQ(text(INT32_MAX - 99999), "Resource 2147383648 not found");
}

// A registration adds only what is still free: 501 keeps its text and the new one is dropped
// without an error, while 99001 was unused and is added.
TEST(StringTable, DuplicateRegistrationKeepsFirstText) {
    initWithLcid(1031);
    AddResource(501, {u"anders", u"other"});
    AddResource(99001, {u"neu", u"new"});
    EXPECT_EQ(text(501), "Indextext bearbeiten");
    EXPECT_EQ(text(99001), "neu");
    // An English id registered under its German key: R100501 exists already.
    AddResource(100501, {u"x"});
    // German adds nothing to the id, so 100501 directly reaches the key of the English text of
    // 501. Both languages share one range of keys.
    EXPECT_EQ(text(100501), "Edit Index Text");
}

// Loading starts from an empty table, so texts added by hand have to be added again after another
// InitResources.
TEST(StringTable, ReinitialisationRebuildsTheTable) {
    initWithLcid(1031);
    AddResource(99002, {u"weg", u"gone"});
    initWithLcid(1031);
    EXPECT_EQ(text(99002), "Resource 99002 not found");
}

TEST(StringTable, ThreadsKeepTheirOwnTables) {
    initWithLcid(1033);
    std::string german, english;
    std::thread a([&] {
        initWithLcid(1031);
        german = text(600);
    });
    a.join();
    std::thread b([&] {
        initWithLcid(1033);
        english = text(600);
    });
    b.join();
    EXPECT_EQ(german, "Datums-/Zeitformatierung bearbeiten");
    EXPECT_EQ(english, "Edit date/time formatting");

    // The other threads' initialisations left this thread's English table alone.
    EXPECT_EQ(text(501), "Edit Index Text");
}

// A host that only calls the engines never creates a Global: the thread's first lookup reads the
// language setting itself, and a failing read is an error of that lookup, tried again next time.
TEST(StringTable, FirstUseOnAThreadInitialisesFromTheLanguageSetting) {
    std::string english, german, offset;
    {
        const auto registry = ScopedRegistry::withLcid(1033);
        // The lookup itself has to load the table here. That needs a new thread, as the test's own
        // thread may have a table from an earlier test.
        std::thread([&] { english = text(501); }).join();
        std::thread([&] { offset = std::to_string(languageOffset()); }).join();
    }
    {
        const auto registry = ScopedRegistry::withLcid(1031);
        std::thread([&] {
            // The addition comes first on this thread. If it didn't load the table, the load by
            // the next lookup would start from an empty one and 99003 would be lost.
            AddResource(99003, {u"zuerst", u"first"});
            german = text(501) + "|" + text(99003);
        }).join();
    }
    EXPECT_EQ(english, "Edit Index Text");
    EXPECT_EQ(offset, "100000");
    EXPECT_EQ(german, "Indextext bearbeiten|zuerst"); // the table was loaded before the addition

    ScopedRegistry broken(std::string("Windows Registry Editor Version 5.00\r\n\r\nnonsense\r\n"));
    std::string firstError, afterRepair;
    std::thread([&] {
        firstError = krstest::failureOf([] { text(501); }).description();
        // The file is rewritten under the path already in use. The temporary stream closes at the
        // end of the statement, so the content is complete before the next lookup reads it.
        std::ofstream(broken.path(), std::ios::binary | std::ios::trunc)
            << ScopedRegistry::lcidFile(1033);
        afterRepair = text(501);
    }).join();
    EXPECT_NE(firstError.find(broken.path().string()), std::string::npos) << firstError;
    EXPECT_EQ(afterRepair, "Edit Index Text");
}

// A string is accepted when it reads as a number; "English" does not, so the load fails instead of
// falling back to German. The message names both the value and the file to lead the user to the
// entry.
TEST(StringTable, MalformedLanguageSettingFailsInitialisation) {
    ScopedRegistry registry(
        std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
                    "\"LCID\"=\"English\"\r\n"));
    const auto error = krstest::failureOf([&] { InitResources(); });
    EXPECT_HRESULT(error.hresult(), hr::CTL_E_TYPEMISMATCH);
    EXPECT_NE(error.description().find("LCID"), std::string::npos) << error.description();
    EXPECT_NE(error.description().find(registry.path().string()), std::string::npos)
        << error.description();
}

// A file that can't be parsed must not be treated like a missing one, which would quietly give
// German.
TEST(StringTable, SyntaxErrorInRegistryFileFailsInitialisation) {
    ScopedRegistry registry(
        std::string("Windows Registry Editor Version 5.00\r\n\r\nnonsense\r\n"));
    const auto error = krstest::failureOf([&] { InitResources(); });
    EXPECT_NE(error.description().find(registry.path().string()), std::string::npos)
        << error.description();
}
