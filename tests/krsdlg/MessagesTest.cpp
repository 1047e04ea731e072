// Error messages of krsdlg stay one clean line whatever they echo, and every failure that
// escapes a command becomes exit code 2 with one line.
#include "Messages.h"
#include "Json.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace std::string_literals;

// quoted shows at most 80 characters of the input: 80 come back whole, 81 lose the last one and
// gain an ellipsis and the full count. The limit applies before escaping, so 131072 line breaks
// give 80 escapes of two characters each. The case with umlauts has 40 + 20 + 3 + 17 = 80
// characters in 83 bytes; a limit in bytes would cut it.
TEST(KrsdlgMessages, EchoedInputIsEscapedAndShortened) {
    struct Case {
        // A std::string and not a char pointer, as one input holds a NUL.
        std::string input;
        std::string shown;
    } const cases[] = {
        {"plain", "'plain'"},
        {"two\nlines", "'two\\nlines'"},
        {"nul\0byte"s, "'nul\\0byte'"},
        {"tab\tcr\r", "'tab\\tcr\\r'"},
        {"\x1b[31mred", "'\\x1b[31mred'"},
        {"del\x7f", "'del\\x7f'"},
        // C1 controls, bidirectional overrides and line separators, as code points.
        {"next\xc2\x85line", "'next\\u0085line'"},
        {"evil\xe2\x80\xaetxt.exe", "'evil\\u202etxt.exe'"},
        {"para\xe2\x80\xa9", "'para\\u2029'"},
        // Bytes that are not UTF-8 (a lone continuation byte, a truncated sequence, a
        // surrogate encoded in three bytes), each shown as its byte.
        {"\x80", "'\\x80'"},
        {"\xe2\x82", "'\\xe2\\x82'"},
        {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
        // Text in any script, and backslashes, pass as they are.
        {"Größe ✓ 😀 C:\\x", "'Größe ✓ 😀 C:\\x'"},
        {std::string(80, 'a'), "'" + std::string(80, 'a') + "'"},
        {std::string(81, 'a'), "'" + std::string(80, 'a') + "…' (81 characters)"},
        {std::string(131072, '\n'), "'" +
                                        [] {
                                            std::string s;
                                            for (int i = 0; i < 80; ++i)
                                                s += "\\n";
                                            return s;
                                        }() +
                                        "…' (131072 characters)"},
        // Counted in characters, not bytes.
        {std::string(40, 'a') + std::string(20, 'x') + "äöü" + std::string(17, 'z'),
         "'" + std::string(40, 'a') + std::string(20, 'x') + "äöü" + std::string(17, 'z') + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.substr(0, 40));
        EXPECT_EQ(krsdlg::quoted(c.input), c.shown);
    }
    // UTF-16 text is escaped and quoted in the same way.
    EXPECT_EQ(krsdlg::quoted(std::u16string(u"a\nb")), "'a\\nb'");
}

// oneLine escapes like quoted but sets no quotation marks, and a cut line ends in the ellipsis
// alone, without a count. report puts the program's name in front and the only real line break at
// the end; its result is the exit code.
TEST(KrsdlgMessages, AMessageIsOneLineWhateverItHolds) {
    EXPECT_EQ(krsdlg::oneLine("cannot read /tmp/a\nb: gone"), "cannot read /tmp/a\\nb: gone");
    const std::string huge(5000, 'x');
    EXPECT_EQ(krsdlg::oneLine(huge), std::string(krsdlg::kLineLength, 'x') + "…");
    std::ostringstream err;
    EXPECT_EQ(krsdlg::report(err, "bad\r\ninput"), 2);
    EXPECT_EQ(err.str(), "krsdlg: bad\\r\\ninput\n");
}

// guarded runs the command and returns its code; an exception becomes a report line and code 2.
// The line takes the exception's own text, except for std::bad_alloc, which gets a fixed text with
// its HRESULT, here even without verbose.
TEST(KrsdlgMessages, EveryEscapingFailureIsExitTwoWithOneLine) {
    using KRSCommonDialog::AutomationError;
    namespace hr = KRSCommonDialog::hr;
    struct Case {
        const char* name;
        // Commands that only throw need "-> int": their return type would otherwise be void, and a
        // std::function<int()> can't hold them.
        std::function<int()> command;
        std::string line;
    } const cases[] = {
        {"exit code passed through", [] { return 1; }, ""},
        {"automation error",
         []() -> int { throw AutomationError(hr::E_NOTIMPL, "SelectItem: not here"); },
         "krsdlg: SelectItem: not here\n"},
        {"automation error echoing a newline",
         []() -> int { throw AutomationError(hr::E_FAIL, "cannot open a\nb"); },
         "krsdlg: cannot open a\\nb\n"},
        {"allocation failure", []() -> int { throw std::bad_alloc(); },
         "krsdlg: out of memory (0x8007000E)\n"},
        {"allocation failure of a container", []() -> int { throw std::length_error("vector"); },
         "krsdlg: vector\n"},
        {"any other exception", []() -> int { throw std::runtime_error("odd"); }, "krsdlg: odd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream err;
        const int code = krsdlg::guarded(c.command, err);
        // An empty line stands for the command that throws nothing and returns 1. A new case that
        // returns another code needs a field for it.
        EXPECT_EQ(code, c.line.empty() ? 1 : 2);
        EXPECT_EQ(err.str(), c.line);
    }
}

TEST(KrsdlgJson, StringsAreEscapedAsJsonWants) {
    struct Case {
        std::u16string text;
        std::string json;
    } const cases[] = {
        {u"", R"("")"},
        {u"dd.mm.yyyy", R"("dd.mm.yyyy")"},
        {u"say \"hi\"", R"("say \"hi\"")"},
        {u"C:\\path\\", R"("C:\\path\\")"},
        {u"a\nb\rc\td", R"("a\nb\rc\td")"},
        {u"\b\f", R"("\b\f")"},
        {std::u16string(u"nul\0x", 5), R"("nul\u0000x")"},
        {u"\x01\x1f", R"("\u0001\u001f")"},
        // DEL and everything above U+001F are plain JSON text, written as UTF-8.
        {u"\x7f", "\"\x7f\""},
        {u"Größe €", "\"Größe €\""},
        {u"\u2028", "\"\u2028\""},
        {u"😀 U+1F600", "\"😀 U+1F600\""},
        // No JSON text can carry an unpaired surrogate; it becomes U+FFFD.
        {std::u16string(1, char16_t(0xD83D)) + u"x", "\"\uFFFDx\""},
        {u"x" + std::u16string(1, char16_t(0xDE00)), "\"x\uFFFD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(krsdlg::jsonLine(krsdlg::jsonText(c.text)), c.json);
    }
}

// Members keep the order in which they were added; sorted by name, Choosed would come first. An
// empty Variant and a null one both become null, so a reader can't tell them apart. The font's
// size is written as 8.0, though given as 8.
TEST(KrsdlgJson, ArgumentsInTheirOrderThenTheResult) {
    using KRSCommonDialog::Variant;
    const krsdlg::Json object{
        {"Indextext", krsdlg::jsonText(u"Level @1v5.2@")},
        {"ParamNames", krsdlg::jsonVariant(Variant(u"a;b"))},
        {"Choosed", krsdlg::jsonVariant(
                        Variant(Variant::Array{Variant(u"a"), Variant(int16_t(2)), Variant(true),
                                               Variant::null(), Variant(), Variant(0.5)}))},
        {"Font", krsdlg::jsonFont(KRSCommonDialog::StdFont::create(u"Sans Serif", 8))},
        {"NoFont", krsdlg::jsonFont(nullptr)},
        {"result", true}};
    EXPECT_EQ(krsdlg::jsonLine(object),
              R"({"Indextext":"Level @1v5.2@","ParamNames":"a;b",)"
              R"("Choosed":["a",2,true,null,null,0.5],)"
              R"("Font":{"Name":"Sans Serif","Size":8.0,"Bold":false,"Italic":false,)"
              R"("Underline":false,"Strikethrough":false,"Weight":400,"Charset":0},)"
              R"("NoFont":null,"result":true})");
}

// The HRESULT is for those who ask: --verbose puts it on the line, --json into an object on
// standard output (ended as the command's output is), next to the line without it.
TEST(KrsdlgMessages, TheErrorCodeGoesToVerboseAndJson) {
    using KRSCommonDialog::AutomationError;
    // The quotation marks in the message tell the two outputs apart: the error line keeps them,
    // the JSON object escapes them.
    const auto failing = []() -> int {
        throw AutomationError(KRSCommonDialog::hr::CTL_E_FILENOTFOUND, "Project \"x.db\": gone");
    };
    std::ostringstream err;
    EXPECT_EQ(krsdlg::guarded(failing, err, {.verbose = true}), 2);
    EXPECT_EQ(err.str(), "krsdlg: Project \"x.db\": gone (0x800A0035)\n");

    std::ostringstream jsonErr, out;
    // The NUL in end takes the place of a line break after the object; the error line still ends
    // in a line break.
    EXPECT_EQ(krsdlg::guarded(failing, jsonErr, {.json = &out, .end = '\0'}), 2);
    EXPECT_EQ(jsonErr.str(), "krsdlg: Project \"x.db\": gone\n");
    EXPECT_EQ(out.str(),
              std::string("{\"error\":\"Project \\\"x.db\\\": gone\",\"HRESULT\":\"0x800A0035\"}") +
                  '\0');
}

// The language outlasts the call that sets it, so each check sets it first. The loop walks the
// enumeration by number up to NeedsNameKind, which has to stay its last member: a text added
// behind it wouldn't be checked.
TEST(KrsdlgMessages, TheToolsOwnTextsFollowTheChosenLanguage) {
    krsdlg::useEnglishMessages(true);
    EXPECT_EQ(krsdlg::message(krsdlg::Text::ConfigDefault), "default");
    krsdlg::useEnglishMessages(false);
    EXPECT_EQ(krsdlg::message(krsdlg::Text::ConfigDefault), "Vorgabe");
    // Every text has both.
    for (int t = 0; t <= static_cast<int>(krsdlg::Text::NeedsNameKind); ++t) {
        for (const bool english : {false, true}) {
            krsdlg::useEnglishMessages(english);
            EXPECT_FALSE(krsdlg::message(static_cast<krsdlg::Text>(t)).empty()) << t;
        }
    }
    // The inner loop ends with English, which would carry over to later tests in this process.
    krsdlg::useEnglishMessages(false);
}

} // namespace
