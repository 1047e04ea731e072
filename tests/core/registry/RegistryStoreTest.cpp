// The .reg reader and writer and the in-memory tree, without files.
#include "core/registry/RegistryStore.h"
#include "core/automation/TextCodec.h"

#include "Failures.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::registry;

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
// The same key is spelled twice: as UTF-16 for calls on the store, and in kSection as the bytes of
// a section line. Change both together, or the lookups in ReaderAccepts find nothing.
const std::u16string kKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0";
const std::string kSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n";

// Gives the bytes of a UTF-16LE file, by default with the byte order mark in front: u"A" becomes
// FF FE 41 00.
std::string utf16le(std::u16string_view units, bool bom = true) {
    std::string out = bom ? "\xFF\xFE" : "";
    text::appendUtf16Le(out, units);
    return out;
}

// The name also becomes part of the GoogleTest test name, so it may hold only letters, digits and
// underscores and must be unique within the suite.
struct GoodCase {
    const char* name;
    std::string lines; // after the header and the section of kKey
    std::u16string valueName;
    RegValue expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const GoodCase& c, std::ostream* out) {
    *out << c.name;
}

class ReaderAccepts : public testing::TestWithParam<GoodCase> {};

TEST_P(ReaderAccepts, ValueReadsBack) {
    const auto& c = GetParam();
    const auto store = RegistryStore::parse(kHeader + kSection + c.lines, "good.reg");
    const auto value = store.value(kKey, c.valueName);
    // ASSERT rather than EXPECT, because the next line dereferences the optional and must not run
    // when the value was not found.
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, c.expected);
}

// Typed hex lists turn into the matching kind only if the payload fits: hex(4):09,04,00,00 is the
// dword 0x409, but four bytes under hex(b) or a single byte under hex(2) stay binary and keep
// their type number, so nothing is lost. In later_line_wins "V" and "v" are one value, and the
// second line replaces even its kind. Some literals are split after a hex escape, since a
// following "e" would otherwise be taken as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Snippets, ReaderAccepts,
    testing::Values(
        GoodCase{"plain_string", "\"Name\"=\"Korvana 4\"\r\n", u"Name",
                 RegValue::string(u"Korvana 4")},
        GoodCase{"escapes", "\"P\"=\"C:\\\\Temp\\\\a \\\"b\\\"\"\r\n", u"P",
                 RegValue::string(u"C:\\Temp\\a \"b\"")},
        GoodCase{"escaped_name", "\"a\\\"b\\\\c\"=\"x\"\r\n", u"a\"b\\c", RegValue::string(u"x")},
        GoodCase{"default_value", "@=\"root\"\r\n", u"", RegValue::string(u"root")},
        GoodCase{"empty_string", "\"E\"=\"\"\r\n", u"E", RegValue::string(u"")},
        GoodCase{"utf8_text",
                 "\"T\"=\"Gr\xC3\xB6\xC3\x9F"
                 "e \xE2\x82\xAC\"\r\n",
                 u"T", RegValue::string(u"Größe €")},
        GoodCase{"dword_eight_digits", "\"LCID\"=dword:00000409\r\n", u"LCID",
                 RegValue::dword(0x409)},
        GoodCase{"dword_short_form", "\"D\"=dword:1f\r\n", u"D", RegValue::dword(0x1f)},
        GoodCase{"dword_all_bits", "\"D\"=dword:FFFFFFFF\r\n", u"D", RegValue::dword(0xFFFFFFFFu)},
        GoodCase{"binary", "\"B\"=hex:01,ff,0A\r\n", u"B", RegValue::binary({0x01, 0xff, 0x0a})},
        GoodCase{"empty_binary", "\"B\"=hex:\r\n", u"B", RegValue::binary({})},
        GoodCase{"trailing_comma", "\"B\"=hex:01,02,\r\n", u"B", RegValue::binary({1, 2})},
        GoodCase{"continuation_lines", "\"B\"=hex:01,02,\\\r\n  03,04,\\\r\n  05\r\n", u"B",
                 RegValue::binary({1, 2, 3, 4, 5})},
        GoodCase{"expand_string", "\"X\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n",
                 u"X", RegValue::expandString(u"%PATH%")},
        GoodCase{"expand_string_continued", "\"X\"=hex(2):25,00,41,00,\\\r\n  25,00,00,00\r\n",
                 u"X", RegValue::expandString(u"%A%")},
        GoodCase{"multi_string", "\"M\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n", u"M",
                 RegValue::multiString({u"a", u"bc"})},
        GoodCase{"empty_multi_string", "\"M\"=hex(7):00,00\r\n", u"M", RegValue::multiString({})},
        GoodCase{"multi_string_without_final_nul", "\"M\"=hex(7):61,00,00,00,62,00\r\n", u"M",
                 RegValue::multiString({u"a", u"b"})},
        GoodCase{"qword", "\"Q\"=hex(b):00,01,00,00,00,00,00,80\r\n", u"Q",
                 RegValue::qword(0x8000000000000100ull)},
        GoodCase{"qword_of_wrong_size_stays_binary", "\"Q\"=hex(b):01,02,03,04\r\n", u"Q",
                 RegValue::binary({1, 2, 3, 4}, 0xb)},
        GoodCase{"typed_dword", "\"D\"=hex(4):09,04,00,00\r\n", u"D", RegValue::dword(0x409)},
        GoodCase{"typed_string", "\"S\"=hex(1):61,00,0a,00,62,00,00,00\r\n", u"S",
                 RegValue::string(u"a\nb")},
        GoodCase{"odd_expand_payload_stays_binary", "\"X\"=hex(2):41\r\n", u"X",
                 RegValue::binary({0x41}, 2)},
        GoodCase{"other_type_kept", "\"N\"=hex(0):\r\n", u"N", RegValue::binary({}, 0)},
        GoodCase{"later_line_wins", "\"V\"=\"one\"\r\n\"v\"=dword:2\r\n", u"V", RegValue::dword(2)},
        GoodCase{"comments_and_blank_lines",
                 "; comment\r\n\r\n  ; indented comment\r\n\"C\"=\"c\"\r\n", u"C",
                 RegValue::string(u"c")},
        GoodCase{"lf_line_ends", "\"L\"=hex:01,\\\n  02\n", u"L", RegValue::binary({1, 2})},
        GoodCase{"lookup_ignores_case", "\"Lcid\"=dword:00000407\r\n", u"lCID",
                 RegValue::dword(0x407)}),
    [](const auto& row) { return std::string(row.param.name); });

struct BadCase {
    const char* name;
    std::string text; // the whole file
    // Counted from 1 over the physical lines of the file, with blank, comment and continuation
    // lines included.
    int line;
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReaderRejects : public testing::TestWithParam<BadCase> {};

// Only the start of the message is compared, so the wording after the line number may change
// freely. The path holds a space to show that it goes into the message unquoted and whole.
TEST_P(ReaderRejects, ErrorNamesFileAndLine) {
    const auto& c = GetParam();
    const auto error =
        krstest::failureOf([&] { (void)RegistryStore::parse(c.text, "/tmp/some dir/bad.reg"); });
    EXPECT_HRESULT(error.hresult(), kSyntaxError);
    const std::string prefix = "/tmp/some dir/bad.reg, line " + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.description().substr(0, prefix.size()), prefix) << error.description();
}

INSTANTIATE_TEST_SUITE_P(
    Snippets, ReaderRejects,
    testing::Values(
        BadCase{"no_header", "[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"b\"\r\n", 1},
        BadCase{"unknown_header", "Windows Registry Editor Version 6.00\r\n", 1},
        BadCase{"header_not_first", "\r\nREGEDIT4\r\n", 1},
        BadCase{"stray_text", kHeader + "[HKCU\\A]\r\nLCID=1\r\n", 4},
        BadCase{"value_before_section", kHeader + "\"a\"=\"b\"\r\n", 3},
        BadCase{"value_after_key_deletion", kHeader + "[-HKCU\\A]\r\n\"a\"=\"b\"\r\n", 4},
        BadCase{"bad_escape", kHeader + "[HKCU\\A]\r\n\"a\"=\"x\\n\"\r\n", 4},
        BadCase{"backslash_at_end_of_string", kHeader + "[HKCU\\A]\r\n\"a\"=\"x\\\r\n", 4},
        BadCase{"unterminated_string", kHeader + "[HKCU\\A]\r\n\r\n\"a\"=\"abc\r\n", 5},
        BadCase{"unterminated_name", kHeader + "[HKCU\\A]\r\n\"a=dword:1\r\n", 4},
        BadCase{"text_after_string", kHeader + "[HKCU\\A]\r\n\"a\"=\"b\" c\r\n", 4},
        BadCase{"no_equals", kHeader + "[HKCU\\A]\r\n\"a\" \"b\"\r\n", 4},
        BadCase{"no_data", kHeader + "[HKCU\\A]\r\n\"a\"=\r\n", 4},
        BadCase{"dword_nine_digits", kHeader + "[HKCU\\A]\r\n\"a\"=dword:000000409\r\n", 4},
        BadCase{"dword_no_digits", kHeader + "[HKCU\\A]\r\n\"a\"=dword:\r\n", 4},
        BadCase{"dword_not_hex", kHeader + "[HKCU\\A]\r\n\"a\"=dword:12g4\r\n", 4},
        BadCase{"dword_negative", kHeader + "[HKCU\\A]\r\n\"a\"=dword:-1\r\n", 4},
        BadCase{"bad_hex_byte", kHeader + "[HKCU\\A]\r\n\"a\"=hex:01,zz\r\n", 4},
        BadCase{"hex_byte_too_long", kHeader + "[HKCU\\A]\r\n\"a\"=hex:123\r\n", 4},
        BadCase{"empty_hex_byte", kHeader + "[HKCU\\A]\r\n\"a\"=hex:01,,02\r\n", 4},
        BadCase{"bad_byte_on_continuation_line",
                kHeader + "[HKCU\\A]\r\n\"a\"=hex:01,02,\\\r\n  03,\\\r\n  0x\r\n", 6},
        BadCase{"bad_hex_type", kHeader + "[HKCU\\A]\r\n\"a\"=hex(zz):00\r\n", 4},
        BadCase{"unknown_hive", kHeader + "[HKEY_NOWHERE\\Software]\r\n", 3},
        BadCase{"unknown_hive_in_deletion", kHeader + "[-HKEY_NOWHERE\\Software]\r\n", 3},
        BadCase{"unclosed_section", kHeader + "[HKCU\\A\r\n", 3},
        BadCase{"empty_key_name", kHeader + "[HKCU\\A\\\\B]\r\n", 3},
        BadCase{"odd_utf16_length",
                utf16le(u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\A]\r\n") + "x", 4}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RegistryReader, BothHeadersAndEncodings) {
    // Starts with a line end so that each header can be put directly in front of it. The clef lies
    // outside the Basic Multilingual Plane: a surrogate pair in UTF-16 and four bytes in UTF-8.
    // Windows-1252 has no code for it, so the last row has its own bytes and expects "Ä" alone.
    const std::u16string body = u"\r\n[HKEY_CURRENT_USER\\Größe]\r\n\"T\"=\"Ä𝄞\"\r\n";
    const std::vector<std::pair<const char*, std::string>> files = {
        {"utf8", "Windows Registry Editor Version 5.00" + toUtf8(body)},
        {"utf8_bom", "\xEF\xBB\xBF"
                     "Windows Registry Editor Version 5.00" +
                         toUtf8(body)},
        {"utf16le_bom", utf16le(u"Windows Registry Editor Version 5.00" + body)},
        {"regedit4", "REGEDIT4" + toUtf8(body)},
        {"regedit4_utf16le_bom", utf16le(u"REGEDIT4" + body)},
        {"regedit4_windows1252", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Gr\xF6\xDF"
                                 "e]\r\n\"T\"=\"\xC4\"\r\n"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto store = RegistryStore::parse(bytes, name);
        EXPECT_EQ(store.value(u"HKCU\\GRÖSSE", u"t"), std::nullopt); // ß has no capital here
        EXPECT_EQ(store.value(u"HKCU\\GRÖßE", u"t"),
                  RegValue::string(std::string(name) == "regedit4_windows1252" ? u"Ä" : u"Ä𝄞"));
        // Names come back as the file spells them, without the path in front, and the short and
        // the long hive name reach the same tree.
        EXPECT_EQ(store.subkeys(u"HKEY_CURRENT_USER"), std::vector<std::u16string>{u"Größe"});
    }
}

// Under REGEDIT4 a hex list holds one byte per character, so 25,41,25,00 is "%A%"; the 5.00 header
// would need 25,00,41,00,25,00,00,00. The bytes follow the encoding of the file: this one reads as
// UTF-8, so c3,a4 is a single "ä".
TEST(RegistryReader, Regedit4HoldsEightBitStringsInHexLists) {
    const auto store = RegistryStore::parse("REGEDIT4\r\n\r\n[HKCU\\A]\r\n"
                                            "\"X\"=hex(2):25,41,25,00\r\n"
                                            "\"M\"=hex(7):61,00,c3,a4,00,00\r\n",
                                            "old.reg");
    EXPECT_EQ(store.value(u"HKCU\\A", u"X"), RegValue::expandString(u"%A%"));
    EXPECT_EQ(store.value(u"HKCU\\A", u"M"), RegValue::multiString({u"a", u"ä"}));
}

// A file without any text needs no header, though any other first line than a known header is an
// error. A byte order mark alone still counts as no text.
TEST(RegistryReader, EmptyFileIsAnEmptyStore) {
    EXPECT_TRUE(RegistryStore::parse("", "empty.reg").empty());
    EXPECT_TRUE(RegistryStore::parse("\xFF\xFE", "empty.reg").empty());
    EXPECT_TRUE(RegistryStore::parse(kHeader, "header-only.reg").empty());
}

TEST(RegistryReader, DeletionLinesApplyInOrder) {
    // The text is applied from top to bottom. Deleting "a\b" takes B and its child C, whatever
    // their case; deleting a key or value that does not exist changes nothing; and E goes away
    // because its deletion comes after its section.
    const auto store =
        RegistryStore::parse(kHeader + "[HKLM\\A\\B\\C]\r\n\"c\"=\"1\"\r\n"
                                       "[HKLM\\A\\B2]\r\n"
                                       "[HKLM\\D]\r\n\"keep\"=\"1\"\r\n\"gone\"=\"1\"\r\n"
                                       "[-HKEY_LOCAL_MACHINE\\a\\b]\r\n"
                                       "[-HKLM\\Nowhere\\At\\All]\r\n"
                                       "[HKLM\\D]\r\n\"GONE\"=-\r\n\"never\"=-\r\n"
                                       "[HKLM\\E]\r\n\"e\"=\"1\"\r\n[-HKLM\\E]\r\n",
                             "del.reg");
    EXPECT_TRUE(store.hasKey(u"HKLM\\A"));
    EXPECT_FALSE(store.hasKey(u"HKLM\\A\\B"));
    EXPECT_FALSE(store.hasKey(u"HKLM\\A\\B\\C"));
    // B2 only begins with the same letters as the deleted B. Deletion compares whole path parts,
    // so it stays.
    EXPECT_TRUE(store.hasKey(u"HKLM\\A\\B2"));
    EXPECT_FALSE(store.hasKey(u"HKLM\\E"));
    EXPECT_EQ(store.valueNames(u"HKLM\\D"), std::vector<std::u16string>{u"keep"});
}

// Both sections name one key, and its two values are one value. The data comes from the later
// line, 2, while key and value keep the spelling they were first given. Folding covers "Ä" and "ä"
// as well as ASCII.
TEST(RegistryReader, NamesFoldCaseButKeepTheFirstSpelling) {
    const auto store = RegistryStore::parse(kHeader + "[HKEY_LOCAL_MACHINE\\Software\\Äpfel]\r\n"
                                                      "\"Lcid\"=dword:1\r\n"
                                                      "[hkey_local_machine\\SOFTWARE\\äPFEL]\r\n"
                                                      "\"LCID\"=dword:2\r\n",
                                            "case.reg");
    EXPECT_EQ(store.subkeys(u"HKLM"), std::vector<std::u16string>{u"Software"});
    EXPECT_EQ(store.subkeys(u"HKLM\\software"), std::vector<std::u16string>{u"Äpfel"});
    EXPECT_EQ(store.valueNames(u"HKLM\\SOFTWARE\\ÄPFEL"), std::vector<std::u16string>{u"Lcid"});
    EXPECT_EQ(store.value(u"hklm\\software\\äpfel", u"lcid"), RegValue::dword(2));
}

TEST(RegistryReader, Windows1252FileReadsAndWritesBackByteForByte) {
    // GIVEN a REGEDIT4 file as the registry editor writes it: 8-bit, not UTF-8, with bytes
    // from 0x80-0x9F (euro sign, quotes, the undefined 0x81) in names, data and a hex list
    const std::string file = "REGEDIT4\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Gr\xF6\xDF"
                             "e]\r\n"
                             "\"\x84Z\x93\"=\"\x80 \x9F \x81 \xE4\"\r\n"
                             "\"X\"=hex(2):25,c4,25,00\r\n"
                             "\r\n";
    // F6 DF is not valid UTF-8, which makes the reader take this REGEDIT4 file as Windows-1252.
    // There 84 and 93 are the low and high quotes, 80 is the euro sign and 9F is "Ÿ".
    const auto store = RegistryStore::parse(file, "ansi.reg");
    EXPECT_EQ(store.format().encoding, FileFormat::Encoding::Windows1252);
    EXPECT_TRUE(store.format().regedit4);
    EXPECT_EQ(store.value(u"HKCU\\GRÖSSE", u"„z“"), std::nullopt); // ß stays ß
    // The undefined byte 0x81 has to become U+0081 and turn back into the same byte on writing;
    // dropping or replacing it would break the comparison with the file below.
    EXPECT_EQ(store.value(u"HKCU\\größe", u"„z“"), RegValue::string(u"€ Ÿ \u0081 ä"));
    // The byte c4 in the hex list is decoded with the encoding of the file too, giving "Ä" here,
    // where a UTF-8 file would need c3,84.
    EXPECT_EQ(store.value(u"HKCU\\Größe", u"X"), RegValue::expandString(u"%Ä%"));
    // THEN it is written back as it was, umlauts and all
    EXPECT_EQ(store.serialize(), file);
}

TEST(RegistryReader, KeyPathsDeeperThan512LevelsAreRefused) {
    // The depth counts keys below the hive, so path(1) is HKEY_CURRENT_USER\k.
    const auto path = [](size_t depth) {
        std::string out = "HKEY_CURRENT_USER";
        for (size_t i = 0; i < depth; ++i)
            out += "\\k";
        return out;
    };
    const auto file = [&](size_t depth) {
        return kHeader + "; deep\r\n[" + path(depth) + "]\r\n\"v\"=dword:00000001\r\n\r\n";
    };
    // The deepest path allowed reads, and writes in one section, not one per ancestor.
    const auto deepest = RegistryStore::parse(file(kMaxDepth), "deep.reg");
    EXPECT_TRUE(deepest.hasKey(fromUtf8(path(kMaxDepth))));
    EXPECT_EQ(deepest.serialize(), file(kMaxDepth));
    // Copying and comparing must also cope with a tree of the full permitted depth.
    const RegistryStore copy = deepest;
    EXPECT_TRUE(copy == deepest);

    // The first depth is one past the limit; the second is far beyond it and must end in the same
    // plain error.
    for (const size_t depth : {kMaxDepth + 1, size_t(300000)}) {
        SCOPED_TRACE(depth);
        const auto error =
            krstest::failureOf([&] { (void)RegistryStore::parse(file(depth), "deep.reg"); });
        EXPECT_HRESULT(error.hresult(), kSyntaxError);
        EXPECT_EQ(error.description(), "deep.reg, line 4: the key path is deeper than 512 levels");
        RegistryStore store;
        // The limit holds for direct calls as well as for parsing, and the refused path must leave
        // none of its upper keys behind.
        EXPECT_THROW(store.createKey(fromUtf8(path(depth))), AutomationError);
        EXPECT_TRUE(store.empty());
    }
}

TEST(RegistryReader, WritingBackKeepsEncodingHeaderLineEndsAndComments) {
    // GIVEN files in each encoding and header the store reads, with comments before a section,
    // before a value and at the end, in the layout the writer uses
    const std::u16string body = u"; exported by hand\r\n"
                                u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
                                u"; the language of the dialogs\r\n"
                                u"\"LCID\"=dword:00000407\r\n"
                                u"\"Name\"=\"Größe\"\r\n"
                                u"\r\n"
                                u"; end\r\n";
    const std::u16string added = u"\"ProjectDatabase\"=\"/srv/p.db\"\r\n";
    // The search finds the line end of the "Name" line; two characters further on is the start of
    // the blank line. The new value thus lands as the last line of its section, before the blank
    // line and the closing comment.
    const auto withAdded = [&](std::u16string text) {
        return text.insert(text.find(u"\r\n\r\n; end") + 2, added);
    };
    // Each pass removes one carriage return and so one match, which means the loop ends once no
    // CRLF is left.
    const auto lf = [](std::u16string text) {
        for (size_t at; (at = text.find(u"\r\n")) != std::u16string::npos;)
            text.erase(at, 1);
        return text;
    };
    const std::u16string v5 = u"Windows Registry Editor Version 5.00\r\n\r\n";
    const std::u16string v4 = u"REGEDIT4\r\n\r\n";
    // A row holds the text once, as UTF-16 with CRLF, along with the function that turns it into
    // file bytes. Input and expected output both come from these, so they can differ only in the
    // added line.
    struct Row {
        const char* name;
        std::function<std::string(const std::u16string&)> encode;
        std::u16string text;
        bool crlf = true;
    };
    // The cast keeps the low byte only. The non-ASCII letters used here have the same codes in
    // Latin-1 and Windows-1252, for example F6 for "ö".
    const auto ansi = [](const std::u16string& t) {
        std::string out;
        for (char16_t c : t)
            out.push_back(static_cast<char>(c)); // the text is Latin-1 only
        return out;
    };
    const auto utf8 = [](const std::u16string& t) { return toUtf8(t); };
    const std::vector<Row> rows = {
        {"utf8", utf8, v5 + body},
        {"utf8 with BOM", [](const std::u16string& t) { return "\xEF\xBB\xBF" + toUtf8(t); },
         v5 + body},
        {"utf16le", [](const std::u16string& t) { return utf16le(t); }, v5 + body},
        {"windows-1252 REGEDIT4", ansi, v4 + body},
        {"utf8 REGEDIT4 with LF", utf8, v4 + body, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = [&](const std::u16string& text) {
            return row.encode(row.crlf ? text : lf(text));
        };
        // Only one value is set between reading and writing. Any other changed byte, such as a
        // lost comment, byte order mark or line end, fails the comparison.
        RegistryStore store = RegistryStore::parse(file(row.text), "kept.reg");
        store.setValue(kKey, u"ProjectDatabase", RegValue::string(u"/srv/p.db"));
        EXPECT_EQ(store.serialize(), file(withAdded(row.text)));
    }
}

TEST(RegistryTree, SetCreateAndDelete) {
    RegistryStore store;
    // Setting a value creates the missing keys on the way, here A, B and C.
    store.setValue(u"HKCU\\A\\B\\C", u"v", RegValue::dword(1));
    EXPECT_TRUE(store.hasKey(u"HKEY_CURRENT_USER\\A\\B"));
    store.createKey(u"HKCU\\A\\Z");
    store.createKey(u"HKCU\\A\\M");
    // Subkeys are listed in the order of creation, not sorted: B, Z, M.
    EXPECT_EQ(store.subkeys(u"HKCU\\A"), (std::vector<std::u16string>{u"B", u"Z", u"M"}));
    EXPECT_TRUE(store.subkeys(u"HKCU\\Missing").empty());

    // The result tells whether something was removed, so repeating the call, or naming an absent
    // key, gives false and no error.
    EXPECT_TRUE(store.deleteValue(u"HKCU\\A\\B\\C", u"V"));
    EXPECT_FALSE(store.deleteValue(u"HKCU\\A\\B\\C", u"V"));
    EXPECT_FALSE(store.deleteValue(u"HKCU\\Missing", u"V"));
    EXPECT_TRUE(store.hasKey(u"HKCU\\A\\B\\C")); // a key outlives its last value

    // Takes the whole subtree along, so C is gone with B and a second deletion of B finds nothing.
    EXPECT_TRUE(store.deleteKey(u"HKCU\\a\\b"));
    EXPECT_FALSE(store.hasKey(u"HKCU\\A\\B\\C"));
    EXPECT_FALSE(store.deleteKey(u"HKCU\\A\\B"));
    // A hive does not exist until something is stored in it, and it can be deleted like any other
    // key, which leaves the store empty here.
    EXPECT_FALSE(store.hasKey(u"HKLM"));
    EXPECT_TRUE(store.deleteKey(u"HKCU"));
    EXPECT_TRUE(store.empty());
}

// The same mistakes that are syntax errors in a file are E_INVALIDARG when they come through a
// call, where there is no line to name.
TEST(RegistryTree, MalformedPathsAndValuesAreInvalidArguments) {
    RegistryStore store;
    const auto expectInvalid = [](auto&& call) {
        const auto error = krstest::failureOf([&] { call(); });
        EXPECT_HRESULT(error.hresult(), hr::E_INVALIDARG);
    };
    expectInvalid([&] { store.createKey(u"HKEY_NOWHERE\\A"); });
    expectInvalid([&] { store.createKey(u""); });
    // A trailing backslash stands for a last key with an empty name, which is refused just as an
    // empty part in the middle of a section line is.
    expectInvalid([&] { store.createKey(u"HKCU\\A\\"); });
    // A section has to fit on one line of the file, so a key name with a line end could not be
    // written. The same goes for the value name two calls below; string data may hold line ends.
    expectInvalid([&] { store.createKey(u"HKCU\\A\nB"); });
    // Reading checks the path as well: one that starts with no known hive is an error, whereas a
    // well-formed path to an absent key just gives no value.
    expectInvalid([&] { (void)store.value(u"SOFTWARE\\A", u"v"); });
    expectInvalid([&] { store.setValue(u"HKCU\\A", u"two\r\nlines", RegValue::string(u"")); });
    // The number is set behind the factory's back to 2^32, one more than 32 bits can hold, so
    // setValue has to check it. It must do so before it creates the key, or the store would not be
    // empty at the end.
    expectInvalid([&] {
        RegValue tooWide = RegValue::dword(0);
        tooWide.number = 0x100000000ull;
        store.setValue(u"HKCU\\A", u"v", tooWide);
    });
    EXPECT_TRUE(store.empty()); // nothing half-done
}

// A store with every kind and the awkward texts that the format has to escape or encode.
RegistryStore awkwardStore() {
    RegistryStore store;
    const std::u16string key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0";
    store.setValue(key, u"LCID", RegValue::dword(0x409));
    store.setValue(key, u"", RegValue::string(u""));
    store.setValue(key, u"quote \"and\" \\slash\\", RegValue::string(u"C:\\Temp\\\"x\""));
    // A raw line end inside quotes would end the line in the file, so this text needs another form
    // than the quoted one.
    store.setValue(key, u"lines", RegValue::string(u"one\r\ntwo\n"));
    // The length is given because a constructor taking just the literal would stop at the first
    // NUL. The text is four units long and ends in a NUL of its own, which must not be mistaken
    // for the terminator.
    store.setValue(key, u"nul", RegValue::string(std::u16string(u"a\0b\0", 4)));
    // Half of a surrogate pair has no valid UTF-8 form, so it cannot stand as plain text in a
    // UTF-8 file.
    store.setValue(key, u"lone surrogate", RegValue::string(u"x\xD800y"));
    store.setValue(key, u"Größe", RegValue::string(u"𝄞 € ÿ"));
    store.setValue(key, u"expand", RegValue::expandString(u"%HOME%\\bin"));
    store.setValue(key, u"multi", RegValue::multiString({u"a", u"", u"b c"}));
    // A list with one empty string must stay distinct from the empty list in the next line. As
    // hex(7):00,00 reads as the empty list, this one needs a different payload.
    store.setValue(key, u"multi one empty", RegValue::multiString({u""}));
    store.setValue(key, u"multi none", RegValue::multiString({}));
    store.setValue(key, u"qword", RegValue::qword(0xFEDCBA9876543210ull));
    // Long enough to need many continuation lines. The values wrap at 256: index 37 gives 259,
    // stored as 3.
    std::vector<uint8_t> many(300);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint8_t>(i * 7);
    store.setValue(key, u"long", RegValue::binary(many));
    // These three must keep their type number as well as their bytes: an empty payload of type 0,
    // a type number that needs more than 16 bits, and an expand type whose single byte is not a
    // whole UTF-16 unit.
    store.setValue(key, u"none", RegValue::binary({}, 0));
    store.setValue(key, u"big type", RegValue::binary({1, 2}, 0x20000));
    store.setValue(key, u"odd expand", RegValue::binary({0x41}, 2));
    // Neither key has a value, so the child lives only through a section line of its own. The
    // brackets in the name mean that the first closing bracket does not end the section line.
    store.createKey(u"HKCU\\Empty key [with] brackets\\child");
    store.setValue(u"HKCR\\.reg", u"", RegValue::string(u"regfile"));
    return store;
}

using Encoding = FileFormat::Encoding;

// The fields are encoding, REGEDIT4 header and CRLF line ends. The first eight rows pair each
// encoding with both headers; line ends vary between the rows instead of being crossed with them.
const FileFormat kEveryFormat[] = {
    {Encoding::Utf8, false, true},        {Encoding::Utf8WithBom, false, true},
    {Encoding::Utf16Le, false, true},     {Encoding::Windows1252, false, true},
    {Encoding::Utf8, true, true},         {Encoding::Utf8WithBom, true, false},
    {Encoding::Utf16Le, true, false},     {Encoding::Windows1252, true, true},
    {Encoding::Windows1252, false, false}};

std::string describe(const FileFormat& f) {
    // Indexed by the number of the enumerator, so the order must match the Encoding enum. A new
    // encoding needs its name here at the same position, or the index runs past the array.
    const char* names[] = {"utf8", "utf8_bom", "utf16le", "windows1252"};
    return std::string(names[static_cast<int>(f.encoding)]) + (f.regedit4 ? " REGEDIT4" : " 5.00") +
           (f.crlf ? " CRLF" : " LF");
}

TEST(RegistryWriter, RoundTripIsLosslessInEveryFormat) {
    const RegistryStore original = awkwardStore();
    for (const FileFormat& wanted : kEveryFormat) {
        SCOPED_TRACE(describe(wanted));
        FileFormat written;
        // The wanted format may be unable to hold the store, in which case serialize picks another
        // one and reports it through the second argument. The reread format is therefore compared
        // with the written one, not with the wanted one.
        const std::string bytes = original.serialize(wanted, &written);
        const RegistryStore reread = RegistryStore::parse(bytes, "roundtrip.reg");
        EXPECT_TRUE(reread == original);
        EXPECT_EQ(describe(reread.format()), describe(written));
        // Writing a second time must give the same bytes, which also shows that parse found the
        // format from the bytes alone.
        EXPECT_EQ(reread.serialize(), bytes); // order and spelling kept too
        EXPECT_EQ(reread.subkeys(u"HKCU\\Empty key [with] brackets"),
                  std::vector<std::u16string>{u"child"});
        EXPECT_EQ(reread.value(u"HKLM\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0", u"lone surrogate"),
                  RegValue::string(u"x\xD800y"));
    }
}

TEST(RegistryWriter, FallsBackToTheNearestFormatThatHoldsTheStore) {
    // Each row: what the store holds beyond plain ASCII, the format wanted, the format written.
    struct Row {
        const char* name;
        std::u16string keyName;
        RegValue value;
        FileFormat wanted;
        FileFormat written;
    };
    const FileFormat utf8{Encoding::Utf8, false, true};
    const FileFormat utf8Regedit4{Encoding::Utf8, true, true};
    const FileFormat windows1252{Encoding::Windows1252, true, true};
    const FileFormat utf16{Encoding::Utf16Le, false, true};
    // The fallback changes as little as it can. "Ã¤" in Windows-1252 is C3 A4, which would be read
    // back as UTF-8 "ä", so UTF-8 is used at once. Hex lists under REGEDIT4 hold 8-bit text and
    // cannot carry half a surrogate pair, but those under 5.00 hold raw UTF-16 units. A quoted
    // string can move to such a list and keep the format; a key name has no hex form, so only a
    // UTF-16 file can hold it.
    const Row rows[] = {
        {"umlauts stay in Windows-1252", u"Größe", RegValue::string(u"€ Ÿ"), windows1252,
         windows1252},
        {"a greek key name needs UTF-8", u"Ωmega", RegValue::string(u"x"), windows1252,
         utf8Regedit4},
        {"an expand string beyond Windows-1252 needs UTF-8", u"K", RegValue::expandString(u"Ω"),
         windows1252, utf8Regedit4},
        {"Windows-1252 bytes that read as UTF-8 are written as UTF-8", u"Ã¤",
         RegValue::string(u"x"), windows1252, utf8Regedit4},
        {"a lone surrogate in a REGEDIT4 hex list needs the 5.00 header", u"K",
         RegValue::expandString(u"\xDC00"), utf8Regedit4, utf8},
        {"a lone surrogate in a quoted string goes to hex(1)", u"K", RegValue::string(u"\xDC00"),
         utf8, utf8},
        {"a lone surrogate in a name needs UTF-16", u"a\xD800", RegValue::string(u"x"), utf8,
         utf16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RegistryStore store;
        store.setValue(u"HKCU\\" + row.keyName, u"v", row.value);
        FileFormat written;
        const std::string bytes = store.serialize(row.wanted, &written);
        EXPECT_EQ(describe(written), describe(row.written));
        const auto reread = RegistryStore::parse(bytes, "fallback.reg");
        // A right choice of format is not enough: the bytes must read back as an equal store, and
        // the reader must recognise the same format without being told.
        EXPECT_TRUE(reread == store);
        EXPECT_EQ(describe(reread.format()), describe(row.written));
    }
}

// The values appear in the order they were set, with the unnamed one as "@" in its place and not
// moved to the front. The hive is written with its long name although it was set as HKCU, dwords
// are padded to eight digits, and a qword is a little-endian byte list.
TEST(RegistryWriter, WritesTheRegistryEditorFormat) {
    RegistryStore store;
    store.setValue(u"HKCU\\K", u"LCID", RegValue::dword(0x409));
    store.setValue(u"HKCU\\K", u"", RegValue::string(u"a\"b"));
    store.setValue(u"HKCU\\K", u"Bin", RegValue::binary({0x01, 0xab}));
    store.setValue(u"HKCU\\K", u"Q", RegValue::qword(1));
    const std::string expected = "Windows Registry Editor Version 5.00\r\n"
                                 "\r\n"
                                 "[HKEY_CURRENT_USER\\K]\r\n"
                                 "\"LCID\"=dword:00000409\r\n"
                                 "@=\"a\\\"b\"\r\n"
                                 "\"Bin\"=hex:01,ab\r\n"
                                 "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                                 "\r\n";
    EXPECT_EQ(store.serialize(), expected); // a new store is UTF-8
    // The encoding changes only the bytes: the UTF-16 file holds the same text, with a byte order
    // mark in front.
    EXPECT_EQ(store.serialize({Encoding::Utf16Le, false, true}), utf16le(fromUtf8(expected)));
}

TEST(RegistryWriter, LongHexListsWrapWithinEightyColumns) {
    const std::string text = awkwardStore().serialize();
    size_t start = 0;
    int continued = 0;
    while (start < text.size()) {
        // Relies on the text ending with a line end. Were none found, end would be npos and the
        // step to the next line would wrap round to 1.
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        // The size is in bytes, so a non-ASCII letter in UTF-8 counts more than once and the check
        // is slightly stricter than eighty columns.
        EXPECT_LE(line.size(), 80u) << line;
        // Adds 1 for a line that ends in a backslash. Section lines end in a bracket and quoted
        // data in a quote, so only wrapped hex lists count; the test for an empty line keeps
        // back() from being called on nothing.
        continued += !line.empty() && line.back() == '\\';
        start = end + 2;
    }
    EXPECT_GE(continued, 10); // the 300-byte value alone needs a dozen lines
}

TEST(RegistryStoreValue, CopiesAreIndependent) {
    RegistryStore a;
    a.setValue(u"HKCU\\A", u"v", RegValue::dword(1));
    // A copy has to own its whole tree. The changes to b cover both an existing value and a new
    // subkey, and neither may show up in a.
    RegistryStore b = a;
    b.setValue(u"HKCU\\A", u"v", RegValue::dword(2));
    b.createKey(u"HKCU\\A\\B");
    EXPECT_EQ(a.value(u"HKCU\\A", u"v"), RegValue::dword(1));
    EXPECT_FALSE(a.hasKey(u"HKCU\\A\\B"));
    // The tree moves over to c with all its keys; b is not used again after this.
    RegistryStore c = std::move(b);
    EXPECT_TRUE(c.hasKey(u"HKCU\\A\\B"));
}

} // namespace
