// The settings as the registry file stores them: each stored form of a value, read by the one
// rule every reader of the setting shares.
#include "core/settings/Settings.h"
#include "Failures.h"
#include "ScopedRegistry.h"

#include "core/automation/TextCodec.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace KRSCommonDialog;

namespace {

// A registry file whose settings key holds `values` (lines of the .reg format).
std::string settingsFile(const std::string& values) {
    // The header, the blank line and the key section are fixed, so each line in `values` has to
    // bring its own CR LF. An empty `values` gives a file whose key exists but holds nothing,
    // which is a different case from having no file.
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n" +
           values;
}

} // namespace

TEST(Settings, LanguageIdInEveryStoredForm) {
    struct Case {
        const char* name;
        std::optional<std::string> values; // std::nullopt: no registry file at all
        int32_t expected;
    };
    // The expected numbers are the stored ones in decimal: 0x409 is 4 * 256 + 9 = 1033, 0x407 is
    // 1031 and 0x411 is 1041. The qword lists its bytes lowest first, so 09,04 is again 0x0409. A
    // missing file and a missing value both give 1031.
    const Case cases[] = {
        {"no registry file", std::nullopt, 1031},
        {"no value", settingsFile(""), 1031},
        {"dword English", settingsFile("\"LCID\"=dword:00000409\r\n"), 1033},
        {"dword German", settingsFile("\"LCID\"=dword:00000407\r\n"), 1031},
        {"string English", settingsFile("\"LCID\"=\"1033\"\r\n"), 1033},
        {"string with blanks", settingsFile("\"LCID\"=\" 1033 \"\r\n"), 1033},
        {"string in hexadecimal", settingsFile("\"LCID\"=\"&H409\"\r\n"), 1033},
        {"qword English", settingsFile("\"LCID\"=hex(b):09,04,00,00,00,00,00,00\r\n"), 1033},
        {"another language", settingsFile("\"LCID\"=dword:00000411\r\n"), 1041},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const krstest::ScopedRegistry registry(c.values);
        EXPECT_EQ(settings::languageId(), c.expected);
    }
}

TEST(Settings, LanguageThatIsNoNumberNamesValueKeyAndFile) {
    const krstest::ScopedRegistry registry(settingsFile("\"LCID\"=\"English\"\r\n"));
    // `registry` has to outlive this call, since the message is checked against the path of that
    // very file.
    const AutomationError e = krstest::failureOf([] { settings::languageId(); });
    EXPECT_EQ(e.hresult(), hr::CTL_E_TYPEMISMATCH);
    for (const std::string& part :
         {std::string("LCID"), settings::systemKeyName(), registry.path().string()})
        EXPECT_NE(e.description().find(part), std::string::npos) << e.description();
}

// An absent value and an empty string both mean that no database is set. Each block ends its
// registry before the next one starts, so no case sees the values of another.
TEST(Settings, ProjectDatabase) {
    {
        const krstest::ScopedRegistry registry(settingsFile("\"LCID\"=dword:00000409\r\n"));
        EXPECT_EQ(settings::projectDatabase(), std::nullopt);
    }
    {
        const krstest::ScopedRegistry registry(settingsFile("\"ProjectDatabase\"=\"\"\r\n"));
        EXPECT_EQ(settings::projectDatabase(), std::nullopt);
    }
    {
        const krstest::ScopedRegistry registry(
            settingsFile("\"ProjectDatabase\"=\"/srv/projects/wärme.db\"\r\n"));
        EXPECT_EQ(settings::projectDatabase(), std::filesystem::path("/srv/projects/wärme.db"));
    }
    // A number is refused here instead of being turned into a path such as "1", whereas the
    // language setting accepts numbers and numeric strings alike.
    const krstest::ScopedRegistry registry(settingsFile("\"ProjectDatabase\"=dword:00000001\r\n"));
    const AutomationError e = krstest::failureOf([] { settings::projectDatabase(); });
    EXPECT_EQ(e.hresult(), hr::CTL_E_TYPEMISMATCH);
    EXPECT_NE(e.description().find("ProjectDatabase"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find(settings::systemKeyName()), std::string::npos)
        << e.description();
}

TEST(Settings, TextNoCharacterStandsForIsAnErrorNamingFileAndLine) {
    // Half a surrogate pair in a UTF-16 file, a stray byte in a UTF-8 one: never a path that
    // quietly names another file.
    std::string utf16 = "\xFF\xFE";
    text::appendUtf16Le(utf16, fromUtf8(settingsFile("\"LCID\"=dword:00000409\r\n")) +
                                   u"\"ProjectDatabase\"=\"/srv/project/\xD83D\"\r\n");
    const std::pair<const char*, std::string> files[] = {
        {"UTF-16", utf16},
        {"UTF-8", settingsFile("\"LCID\"=dword:00000409\r\n\"ProjectDatabase\"=\"/srv/p\xC3\xA4/"
                               "\xFC.db\"\r\n")},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const krstest::ScopedRegistry registry(bytes);
        EXPECT_EQ(settings::languageId(), 1033); // the other lines read
        const AutomationError e = krstest::failureOf([] { settings::projectDatabase(); });
        EXPECT_EQ(e.hresult(), hr::CTL_E_DEVICEIOERROR);
        EXPECT_EQ(e.description().rfind(registry.path().string() + ", line 5: the value holds ", 0),
                  0u)
            << e.description();
    }
    // A stray byte in the comment after the value is no part of it.
    const krstest::ScopedRegistry registry(
        settingsFile("\"ProjectDatabase\"=\"/srv/p\xC3\xA4.db\" ; f\xFCr Werk 2\r\n"));
    EXPECT_EQ(settings::projectDatabase(), std::filesystem::path("/srv/p\xC3\xA4.db"));
}
