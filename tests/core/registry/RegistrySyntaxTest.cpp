// What the registry editor's import reads, how 8-bit files are decoded, and updates that leave
// every line they don't set as it was: each case in every encoding and with both line ends, read
// through the tree and through the single-value scan.
#include "core/registry/RegistryStore.h"
#include "core/registry/RegistryTree.h"

#include "core/automation/TextCodec.h"

#include "Failures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::registry;

namespace {

// A file written in one of the encodings the store reads; its text is ASCII with "\n" ends (a
// Windows-1252 file gets a comment with umlauts after its header).
struct Layout {
    // Shown in the trace of a failing case, so one case that fails in a single encoding can be
    // told apart from the other seven runs.
    const char* name;
    bool utf16;
    bool regedit4;
    bool crlf;
    // Asks for a file that can't be valid UTF-8. It is meant for 8-bit layouts only: file() hands
    // the text to fromUtf8 for UTF-16, and the umlaut bytes added for this flag would not be UTF-8
    // there.
    bool windows1252 = false;

    // Builds the whole file from a body in a fixed order: header, umlaut comment, body, then line
    // ends, then UTF-16. The line ends come before the conversion so that every added CR becomes a
    // 16-bit unit like the rest of the text.
    std::string file(const std::string& body) const {
        std::string text = (regedit4 ? "REGEDIT4\n\n" : "Windows Registry Editor Version 5.00\n\n");
        // The byte F6 never occurs in valid UTF-8, so this one comment decides how the file is
        // decoded. The literal is split because the "e" after \xDF would otherwise be read as a
        // further hex digit. The comment also makes the file one line longer than in the other
        // layouts.
        if (windows1252)
            text += "; Gr\xF6\xDF"
                    "e\n";
        text += body;
        if (crlf) {
            std::string withCr;
            // Puts a CR before every "\n", so a body must not bring CRs of its own, or they would
            // be doubled.
            for (char c : text) {
                if (c == '\n')
                    withCr += '\r';
                withCr += c;
            }
            text = withCr;
        }
        if (!utf16)
            return text;
        // FF FE is the little-endian byte order mark, followed by the text as UTF-16LE units.
        std::string out = "\xFF\xFE";
        text::appendUtf16Le(out, fromUtf8(text));
        return out;
    }
};

// Each encoding comes once with CRLF and once with LF. The plain 8-bit layouts hold nothing but
// ASCII; only the windows-1252 ones carry bytes that tell the 8-bit encodings apart.
const Layout kLayouts[] = {
    {"utf8 5.00 CRLF", false, false, true},
    {"utf8 5.00 LF", false, false, false},
    {"8-bit REGEDIT4 CRLF", false, true, true},
    {"8-bit REGEDIT4 LF", false, true, false},
    {"utf16 5.00 CRLF", true, false, true},
    {"utf16 5.00 LF", true, false, false},
    {"windows-1252 REGEDIT4 CRLF", false, true, true, true},
    {"windows-1252 REGEDIT4 LF", false, true, false, true},
};

// The value as the tree has it, after checking that the single-value scan agrees.
std::optional<RegValue> readBoth(const std::string& bytes, std::u16string_view key,
                                 std::u16string_view name) {
    // Reads the same bytes in two independent ways, so a rule changed in the tree's parser but not
    // in the scan, or the other way round, shows up in every import case. The checks are EXPECTs:
    // after a mismatch the tree's value is still returned and compared with the expected one.
    const auto store = RegistryStore::parse(bytes, "import.reg");
    const auto scanned = findValue(*readSource(bytes, "import.reg"), key, name);
    const auto value = store.value(key, name);
    EXPECT_EQ(scanned, value);
    EXPECT_EQ(store.serialize(), bytes); // read and written back untouched
    return value;
}

// One body and the value "a" that key must hold after it is read. An empty expected means that the
// file is read without error and the value isn't there, because a line or a section deleted it.
struct ImportCase {
    const char* name;
    std::string body; // after the header
    std::u16string key;
    std::optional<RegValue> expected; // of value "a"
};

// Covers spellings beyond what an export writes: comments, blanks, continued lists, backslashes
// after key paths, and deletions that act on earlier lines.
TEST(RegistryImport, ReadsWhatTheImportToolReads) {
    const std::u16string a = u"HKCU\\A";
    // Three rules are easy to break here. A backslash ending a comment line continues nothing. A
    // list goes on over comment and blank lines, so hex:63,6f,\;note followed by 6d gives the
    // bytes 63 6f 6d. Later lines win without regard to case: "A"="3" under [hkcu\a] replaces
    // "a"="1" under [HKCU\A], while reopening HKCU\A\B after [-HKCU\A] gives an empty key and not
    // the old value.
    const ImportCase cases[] = {
        {"hash comment line", "# note\n[HKCU\\A]\n# note\n\"a\"=\"1\"\n", a,
         RegValue::string(u"1")},
        {"indented comments ending in a backslash",
         "[HKCU\\A]\n  # note \\\n\t; note\\\n\"a\"=\"1\"\n", a, RegValue::string(u"1")},
        {"comment after a string", "[HKCU\\A]\n\"a\"=\"b;c\" ;note\n", a, RegValue::string(u"b;c")},
        {"comment right after a string", "[HKCU\\A]\n\"a\"=\"b\";note\n", a,
         RegValue::string(u"b")},
        {"comment after a dword", "[HKCU\\A]\n\"a\"=dword:00000004;note\n", a, RegValue::dword(4)},
        {"blanks after dword:", "[HKCU\\A]\n\"a\"=dword: \t1f ;x\n", a, RegValue::dword(0x1f)},
        {"comment after a hex list", "[HKCU\\A]\n\"a\"=hex:01,02 ;note\n", a,
         RegValue::binary({1, 2})},
        {"comment after a deletion", "[HKCU\\A]\n\"a\"=\"1\"\n\"a\"=- ;gone\n", a, std::nullopt},
        {"comment lines inside a hex list", "[HKCU\\A]\n\"a\"=hex:01,\\\n; inside\n  ; too\n  02\n",
         a, RegValue::binary({1, 2})},
        {"a backslash alone after hex:", "[HKCU\\A]\n\"a\"=hex:\\\n  01,02\n", a,
         RegValue::binary({1, 2})},
        {"blanks between the comma and the backslash", "[HKCU\\A]\n\"a\"=hex:01, \t\\ ;c\n  02\n",
         a, RegValue::binary({1, 2})},
        {"comment after the continuation", "[HKCU\\A]\n\"a\"=hex:63,6f,\\;note\n  6d\n", a,
         RegValue::binary({0x63, 0x6f, 0x6d})},
        {"blank lines inside a hex list", "[HKCU\\A]\n\"a\"=hex:41,00,\\\n\n  \t\n  00,00\n", a,
         RegValue::binary({0x41, 0, 0, 0})},
        {"continuation on the last line", "[HKCU\\A]\n\"a\"=hex:01,02,\\", a,
         RegValue::binary({1, 2})},
        {"continuation before blank lines at the end", "[HKCU\\A]\n\"a\"=hex:01,\\\n\n", a,
         RegValue::binary({1})},
        {"key path ending in a backslash", "[HKCU\\A\\]\n\"a\"=\"1\"\n", a, RegValue::string(u"1")},
        {"key path ending in two backslashes", "[HKCU\\A\\\\]\n\"a\"=\"1\"\n", a,
         RegValue::string(u"1")},
        {"deletion of a path ending in a backslash", "[HKCU\\A]\n\"a\"=\"1\"\n[-HKCU\\A\\]\n", a,
         std::nullopt},
        {"deletion of an ancestor", "[HKCU\\A\\B]\n\"a\"=\"1\"\n[-HKCU\\A]\n[HKCU\\A\\B]\n",
         u"HKCU\\A\\B", std::nullopt},
        {"later sections of the key",
         "[HKCU\\A]\n\"a\"=\"1\"\n[HKCU\\B]\n\"a\"=\"2\"\n[hkcu\\a]\n\"A\"=\"3\"\n", a,
         RegValue::string(u"3")},
    };
    for (const auto& layout : kLayouts)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(layout.name) + ": " + c.name);
            // Makes sure that the umlaut comment really switched the decoding. Without this check
            // the windows-1252 layouts could silently test the same path as the plain 8-bit ones.
            if (layout.windows1252) {
                EXPECT_EQ(RegistryStore::parse(layout.file(c.body), "a.reg").format().encoding,
                          FileFormat::Encoding::Windows1252);
            }
            EXPECT_EQ(readBoth(layout.file(c.body), c.key, u"a"), c.expected);
        }
}

// The counterpart of the cases above: each body is close to an accepted one, and both readers must
// refuse it with the same error code and a message naming file and line.
TEST(RegistryImport, KeepsRefusingWhatIsMalformed) {
    const std::pair<const char*, std::string> cases[] = {
        {"text after a dword", "[HKCU\\A]\n\"a\"=dword:4 x\n"},
        {"a dword of nine digits after blanks", "[HKCU\\A]\n\"a\"=dword: 000000001\n"},
        {"text after a deletion", "[HKCU\\A]\n\"a\"=- x\n"},
        {"a bad byte after a comment line in a hex list", "[HKCU\\A]\n\"a\"=hex:01,\\\n;c\nzz\n"},
        {"an unterminated string with a comment", "[HKCU\\A]\n\"a\"=\"b ;note\n"},
        {"a comment after a section", "[HKCU\\A] ;note\n"},
        {"a hash line inside a hex list",
         "[HKCU\\A]\n\"a\"=hex:01,\\\n  # not a comment here\n  02\n"},
        {"a backslash without a comma before it", "[HKCU\\A]\n\"a\"=hex:01,02\\\n  03\n"},
        {"a byte split by the continuation", "[HKCU\\A]\n\"a\"=hex:01,0\\\n2\n"},
        {"a continued line holding only a backslash", "[HKCU\\A]\n\"a\"=hex:01,\\\n  \\\n  02\n"},
        {"no comma before the backslash on the last line", "[HKCU\\A]\n\"a\"=hex:01,02\\"},
    };
    for (const auto& layout : kLayouts)
        for (const auto& [name, body] : cases) {
            SCOPED_TRACE(std::string(layout.name) + ": " + name);
            const std::string bytes = layout.file(body);
            // The first pass parses the whole tree, the second one scans for the single value.
            for (const bool scan : {false, true}) {
                try {
                    if (scan)
                        (void)findValue(*readSource(bytes, "bad.reg"), u"HKCU\\A", u"a");
                    else
                        (void)RegistryStore::parse(bytes, "bad.reg");
                    // Reached only when nothing was thrown. ADD_FAILURE records the failure and
                    // lets the loop go on to the next case.
                    ADD_FAILURE() << "accepted";
                } catch (const AutomationError& e) {
                    EXPECT_EQ(e.hresult(), kSyntaxError);
                    // "bad.reg, " is nine characters long, so the message has to begin with the
                    // source name given to the reader.
                    EXPECT_EQ(e.description().substr(0, 9), "bad.reg, ") << e.description();
                    // The number itself is left open, since the same fault lies one line further
                    // down in the windows-1252 layouts.
                    EXPECT_NE(e.description().find(", line "), std::string::npos);
                }
            }
        }
}

// A complete file, header included, written out byte by byte, because these cases depend on bytes
// that Layout can't produce.
struct EncodingCase {
    const char* name;
    std::string file;
    FileFormat::Encoding encoding;
    std::u16string valueName;
    // Unlike in ImportCase, an empty optional does not stand for a missing value here.
    std::optional<RegValue> expected; // nothing: reading it is an error naming line 4
};

// Covers three steps for each file: which encoding is chosen, what reading a value gives when
// stray bytes are about, and whether an update writes those bytes back unchanged.
TEST(RegistryEncoding, ValidUtf8IsReadAsUtf8AndStrayBytesAreKept) {
    using E = FileFormat::Encoding;
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\K]\r\n";
    // C3 BC is "ü" in UTF-8. Files holding this line have a valid multi-byte sequence, and that
    // makes them UTF-8 even when stray bytes stand beside it.
    const std::string mueller = "\"ProjectDatabase\"=\"/srv/M\xC3\xBCller/p.db\"\r\n";
    const RegValue muellerValue = RegValue::string(u"/srv/Müller/p.db");
    std::string manyStray = "REGEDIT4\r\n\r\n[HKCU\\K]\r\n\"P\"=\"\xC3\xBC\"\r\n; ";
    manyStray += std::string(17, '\xE4') + "\r\n";
    // A stray byte is kept in memory as a lone low surrogate, DC00 plus the byte: FC becomes DCFC,
    // which is why the value name with a stray byte is looked up as P\xDCFC. A file with an FC but
    // no valid sequence is Windows-1252, and there FC simply is "ü". A byte order mark settles on
    // UTF-8 even when the only other non-ASCII byte is a stray one.
    const EncodingCase cases[] = {
        {"pure UTF-8", v5 + mueller, E::Utf8, u"ProjectDatabase", muellerValue},
        {"pure Windows-1252", "REGEDIT4\r\n\r\n[HKCU\\K]\r\n\"P\"=\"M\xFCller\"\r\n",
         E::Windows1252, u"P", RegValue::string(u"Müller")},
        {"a stray byte in a comment",
         v5 + mueller +
             "; Gr\xFC\xDF"
             "e\r\n",
         E::Utf8, u"ProjectDatabase", muellerValue},
        {"a stray byte in a value read", v5 + "\"P\"=\"M\xFCller\"\r\n" + mueller, E::Utf8, u"P",
         std::nullopt},
        {"a stray byte in a value name read", v5 + "\"P\xFC\"=\"x\"\r\n" + mueller, E::Utf8,
         u"P\xDCFC", std::nullopt},
        {"a stray byte in a value only kept", v5 + "\"P\"=\"M\xFCller\"\r\n" + mueller, E::Utf8,
         u"ProjectDatabase", muellerValue},
        {"a stray byte after a BOM", "\xEF\xBB\xBF" + v5 + "; \xFC\r\n\"P\"=\"x\"\r\n",
         E::Utf8WithBom, u"P", RegValue::string(u"x")},
        {"many stray bytes beside a valid sequence", manyStray, E::Utf8, u"P",
         RegValue::string(u"ü")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing must succeed for every case, also for those whose value can't be read: the error
        // belongs to reading that value, not to opening the file.
        RegistryStore store = RegistryStore::parse(c.file, "k.reg");
        EXPECT_EQ(static_cast<int>(store.format().encoding), static_cast<int>(c.encoding));
        // Wrapped in a lambda so that the scan runs where it is called, which for the failing
        // cases is inside the try block.
        const auto scanned = [&] {
            return findValue(*readSource(c.file, "k.reg"), u"HKCU\\K", c.valueName);
        };
        if (c.expected) {
            EXPECT_EQ(store.value(u"HKCU\\K", c.valueName), c.expected);
            EXPECT_EQ(scanned(), c.expected);
        } else {
            // The tree and the scan must fail with the same code and the very same message.
            for (const auto& read : std::vector<std::function<void()>>{
                     [&] { (void)store.value(u"HKCU\\K", c.valueName); },
                     [&] { (void)scanned(); }}) {
                try {
                    read();
                    ADD_FAILURE() << "read a value holding a stray byte";
                } catch (const AutomationError& e) {
                    EXPECT_EQ(e.hresult(), kSyntaxError);
                    EXPECT_EQ(e.description(),
                              "k.reg, line 4: the value holds a byte that is not UTF-8");
                }
            }
        }
        // An update elsewhere keeps every byte, the stray ones too.
        store.setValue(u"HKCU\\K", u"Added", RegValue::string(u"ä"));
        // "ä" exists in both UTF-8 and Windows-1252, so adding it gives no reason to change the
        // file's encoding.
        const std::string written = store.serialize();
        const auto reread = RegistryStore::parse(written, "k.reg");
        EXPECT_TRUE(reread == store);
        EXPECT_EQ(reread.value(u"HKCU\\K", u"Added"), RegValue::string(u"ä"));
        std::string withoutAdded = written;
        // Cutting the added line out again must leave the original bytes. The erased length runs
        // from the opening quote up to and including the "\n", so the CR before it goes as well.
        // The ASSERT comes first because erase would throw on a position of npos.
        const size_t added = withoutAdded.find("\"Added\"");
        ASSERT_NE(added, std::string::npos);
        withoutAdded.erase(added, withoutAdded.find('\n', added) + 1 - added);
        EXPECT_EQ(withoutAdded, c.file);
    }
}

TEST(RegistryEncoding, AStrayByteInTheCommentAfterAValueIsNoPartOfIt) {
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\K]\r\n";
    const std::string comment = " ; f\xFCr Werk 2\r\n";
    const std::string file = head + "\"P\"=\"/srv/p\xC3\xA4.db\"" + comment;
    RegistryStore store = RegistryStore::parse(file, "k.reg");
    EXPECT_EQ(store.value(u"HKCU\\K", u"P"), RegValue::string(u"/srv/pä.db"));
    EXPECT_EQ(findValue(*readSource(file, "k.reg"), u"HKCU\\K", u"P"),
              RegValue::string(u"/srv/pä.db"));
    // Changing the value keeps the comment's bytes.
    store.setValue(u"HKCU\\K", u"P", RegValue::string(u"/srv/ö.db"));
    EXPECT_EQ(store.serialize(), head + "\"P\"=\"/srv/\xC3\xB6.db\"" + comment);
}

TEST(RegistryEncoding, HalfASurrogatePairInAUtf16ValueIsAnErrorNamingTheLine) {
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\K]\r\n"
                                u"\"P\"=\"/srv/project/\xD83D\"\r\n"
                                u"\"N\xDC00\"=\"x\"\r\n"
                                u"\"Pair\"=\"\xD83D\xDE00\"\r\n";
    std::string bytes = "\xFF\xFE";
    text::appendUtf16Le(bytes, text);
    RegistryStore store = RegistryStore::parse(bytes, "k.reg");
    const auto source = readSource(bytes, "k.reg");
    for (const auto& [name, line] :
         {std::pair{std::u16string(u"P"), 4}, std::pair{std::u16string(u"N\xDC00"), 5}}) {
        for (const auto& read : std::vector<std::function<void()>>{
                 [&, &name = name] { (void)store.value(u"HKCU\\K", name); },
                 [&, &name = name] { (void)findValue(*source, u"HKCU\\K", name); }}) {
            const auto error = krstest::failureOf(read);
            EXPECT_EQ(error.hresult(), kSyntaxError);
            EXPECT_EQ(error.description(),
                      "k.reg, line " + std::to_string(line) +
                          ": the value holds half a UTF-16 surrogate pair, which stands for no "
                          "character");
        }
    }
    EXPECT_EQ(store.value(u"HKCU\\K", u"Pair"), RegValue::string(u"\xD83D\xDE00"));

    // An update keeps those lines as they are; a string set with half a pair reads back.
    store.setValue(u"HKCU\\K", u"Set", RegValue::string(u"a\xDC00"));
    const std::string written = store.serialize();
    EXPECT_EQ(written.substr(0, bytes.size()), bytes);
    const auto reread = RegistryStore::parse(written, "k.reg");
    EXPECT_EQ(reread.value(u"HKCU\\K", u"Set"), RegValue::string(u"a\xDC00"));
    EXPECT_THROW((void)reread.value(u"HKCU\\K", u"P"), AutomationError);
}

// Without its last umlaut the file is plain ASCII, and nothing in it points to Windows-1252 any
// more. The text must stay as it was, header and comment included, while the reported encoding
// changes to what a later parse would find.
TEST(RegistryEncoding, AWindows1252FileThatLosesItsLastUmlautKeepsItsLines) {
    const std::string kept = "REGEDIT4\r\n\r\n; plain\r\n[HKCU\\K]\r\n\"Q\"=\"x\"\r\n";
    RegistryStore store = RegistryStore::parse(kept + "\"P\"=\"M\xFCller\"\r\n", "k.reg");
    ASSERT_EQ(store.format().encoding, FileFormat::Encoding::Windows1252);
    store.deleteValue(u"HKCU\\K", u"P");
    // Filled by serialize with the format it really used, which can differ from the one passed in
    // as the first argument.
    FileFormat written;
    EXPECT_EQ(store.serialize(store.format(), &written), kept);
    EXPECT_EQ(written.encoding, FileFormat::Encoding::Utf8); // as it now reads
}

// Both before and after are bodies that go through the same Layout, so header, line ends and
// encoding are compared too. The change is applied to two stores, one parsed in full and one
// parsed for an update, so it must not keep state between calls.
struct UpdateCase {
    const char* name;
    std::string before; // after the header
    std::function<void(RegistryStore&)> change;
    std::string after;
};

TEST(RegistryUpdate, ChangesOnlyTheLinesItSets) {
    const auto set = [](const char16_t* key, const char16_t* name, RegValue value) {
        return [=](RegistryStore& s) { s.setValue(key, name, value); };
    };
    const UpdateCase cases[] = {
        {"a short dword stays short", "[HKCU\\A]\n\"d\"=dword:1\n\"s\"=\"x\"\n",
         set(u"HKCU\\A", u"s", RegValue::string(u"y")), "[HKCU\\A]\n\"d\"=dword:1\n\"s\"=\"y\"\n"},
        {"a quoted empty name keeps its spelling", "[HKCU\\A]\n\"\"=\"root\"\n\"s\"=\"x\"\n",
         set(u"HKCU\\A", u"", RegValue::string(u"new")), "[HKCU\\A]\n\"\"=\"new\"\n\"s\"=\"x\"\n"},
        {"indentation, blanks and the hive's case",
         "  [hkey_current_user\\A]  \n  \"S\" = \"x\"\n\t\"t\"=\"x\"\n",
         set(u"HKCU\\A", u"s", RegValue::dword(7)),
         "  [hkey_current_user\\A]  \n  \"S\" = dword:00000007\n\t\"t\"=\"x\"\n"},
        {"hex lists keep their wrapping", "[HKCU\\A]\n\"h\"=hex:01,02,\\\n      03\n\"s\"=\"x\"\n",
         set(u"HKCU\\A", u"s", RegValue::string(u"y")),
         "[HKCU\\A]\n\"h\"=hex:01,02,\\\n      03\n\"s\"=\"y\"\n"},
        {"deletion lines and comments stay",
         "; top\n[-HKCU\\Old]\n[HKCU\\A]\n# hash\n\"x\"=-\n\"s\"=\"x\" ;note\n; end\n",
         set(u"HKCU\\A", u"s", RegValue::string(u"y")),
         "; top\n[-HKCU\\Old]\n[HKCU\\A]\n# hash\n\"x\"=-\n\"s\"=\"y\" ;note\n; end\n"},
        {"comments after changed data stay",
         "[HKCU\\A]\n\"s\"=\"a;\\\";b\";c\n\"d\"=dword:1\t; d\n\"h\"=hex:01,02;h\n",
         [](RegistryStore& s) {
             s.setValue(u"HKCU\\A", u"s", RegValue::string(u"x"));
             s.setValue(u"HKCU\\A", u"d", RegValue::binary({7}));
             s.setValue(u"HKCU\\A", u"h", RegValue::dword(3));
         },
         "[HKCU\\A]\n\"s\"=\"x\";c\n\"d\"=hex:07\t; d\n\"h\"=dword:00000003;h\n"},
        {"empty and unterminated strings in hex lists",
         "[HKCU\\A]\n\"e\"=hex(2):\n\"m\"=hex(7):\n\"o\"=hex(1):\n\"t\"=hex(7):61,00,00,00\n",
         set(u"HKCU\\A", u"s", RegValue::string(u"y")),
         "[HKCU\\A]\n\"e\"=hex(2):\n\"m\"=hex(7):\n\"o\"=hex(1):\n\"t\"=hex(7):61,00,00,00\n"
         "\"s\"=\"y\"\n"},
        {"a changed hex list", "[HKCU\\A]\n\"h\"=hex:01,\\\n ;c\n  02\n\"s\"=\"x\"\n",
         set(u"HKCU\\A", u"h", RegValue::binary({3})), "[HKCU\\A]\n\"h\"=hex:03\n\"s\"=\"x\"\n"},
        {"a new value after the key's last value",
         "[HKCU\\A]\n\"a\"=\"1\"\n; about B\n\n[HKCU\\B]\n",
         set(u"HKCU\\A", u"n", RegValue::dword(2)),
         "[HKCU\\A]\n\"a\"=\"1\"\n\"n\"=dword:00000002\n; about B\n\n[HKCU\\B]\n"},
        {"a new key after its parent's block",
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[HKCU\\A\\B]\n\"b\"=\"2\"\n\n[HKCU\\C]\n\"c\"=\"3\"\n",
         set(u"HKCU\\A\\N", u"n", RegValue::string(u"1")),
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[HKCU\\A\\B]\n\"b\"=\"2\"\n\n"
         "[HKEY_CURRENT_USER\\A\\N]\n\"n\"=\"1\"\n\n"
         "[HKCU\\C]\n\"c\"=\"3\"\n"},
        {"a new hive at the end, which still ends without a blank line", "[HKCU\\A]\n\"a\"=\"1\"",
         set(u"HKLM\\N", u"n", RegValue::string(u"1")),
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[HKEY_LOCAL_MACHINE\\N]\n\"n\"=\"1\"\n"},
        {"a new key at the end of a file that ends with a blank line", "[HKCU\\A]\n\n",
         set(u"HKCU\\B", u"b", RegValue::string(u"1")),
         "[HKCU\\A]\n\n[HKEY_CURRENT_USER\\B]\n\"b\"=\"1\"\n\n"},
        {"a deleted value takes its earlier lines along",
         "[HKCU\\A]\n\"a\"=\"1\"\n\"b\"=\"2\"\n\"A\"=\"3\"\n",
         [](RegistryStore& s) { s.deleteValue(u"HKCU\\A", u"a"); }, "[HKCU\\A]\n\"b\"=\"2\"\n"},
        {"a deleted key takes its sections along",
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[HKCU\\A\\B]\n; b\n\"b\"=\"2\"\n\n; about C\n[HKCU\\C]\n"
         "[HKCU\\A\\B\\D]\n\n",
         [](RegistryStore& s) { s.deleteKey(u"HKCU\\A\\B"); },
         "[HKCU\\A]\n\"a\"=\"1\"\n\n; about C\n[HKCU\\C]\n\n"},
        {"a deleted key takes the sections a deletion line erased, which still implied it",
         "[HKCU\\A]\n[HKCU\\A\\B\\C]\n\"c\"=\"1\"\n[-HKCU\\A\\B\\C]\n[HKCU\\X]\n",
         [](RegistryStore& s) { s.deleteKey(u"HKCU\\A\\B"); },
         "[HKCU\\A]\n[-HKCU\\A\\B\\C]\n[HKCU\\X]\n"},
        {"a deleted last key takes the blank line that set it apart",
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[HKCU\\B]\n\"b\"=\"2\"\n",
         [](RegistryStore& s) { s.deleteKey(u"HKCU\\B"); }, "[HKCU\\A]\n\"a\"=\"1\"\n"},
        {"a new value goes before a list the file ends in", "[HKCU\\A]\n\"h\"=hex:01,\\",
         set(u"HKCU\\A", u"n", RegValue::dword(2)),
         "[HKCU\\A]\n\"n\"=dword:00000002\n\"h\"=hex:01,\\"},
        {"a new key goes before the section of a list the file ends in",
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[HKCU\\A\\S]\n\"h\"=hex:01,\\",
         set(u"HKCU\\A\\N", u"b", RegValue::string(u"1")),
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\A\\N]\n\"b\"=\"1\"\n\n"
         "[HKCU\\A\\S]\n\"h\"=hex:01,\\"},
        // New sections go after the last line that deletes them, or reading the file loses them.
        {"a key's section, then its deletion", "[HKCU\\A]\n\"a\"=\"1\"\n[-HKCU\\A]\n",
         set(u"HKCU\\A", u"b", RegValue::dword(2)),
         "[HKCU\\A]\n\"a\"=\"1\"\n[-HKCU\\A]\n\n[HKEY_CURRENT_USER\\A]\n\"b\"=dword:00000002\n"},
        {"a child's section, then its parent's deletion",
         "[HKCU\\A\\C]\n\"c\"=\"1\"\n[-HKCU\\A]\n; end\n",
         set(u"HKCU\\A\\C", u"c", RegValue::string(u"2")),
         "[HKCU\\A\\C]\n\"c\"=\"1\"\n[-HKCU\\A]\n\n[HKEY_CURRENT_USER\\A\\C]\n\"c\"=\"2\"\n\n; "
         "end\n"},
        {"a parent's section, then a child's deletion",
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[-HKCU\\A\\C\\D]\n[HKCU\\B]\n",
         set(u"HKCU\\A\\C\\D", u"d", RegValue::string(u"1")),
         "[HKCU\\A]\n\"a\"=\"1\"\n\n[-HKCU\\A\\C\\D]\n\n[HKEY_CURRENT_USER\\A\\C\\D]\n\"d\"="
         "\"1\"\n\n"
         "[HKCU\\B]\n"},
        {"the class id's key deleted at the end",
         "[HKCR\\CLSID\\{X}]\n@=\"old\"\n[HKCR\\CLSID\\{X}\\InprocServer32]\n@=\"lib\"\n\n"
         "[-hkcr\\clsid\\{x}]",
         set(u"HKCR\\CLSID\\{X}\\InprocServer32", u"", RegValue::string(u"new")),
         "[HKCR\\CLSID\\{X}]\n@=\"old\"\n[HKCR\\CLSID\\{X}\\InprocServer32]\n@=\"lib\"\n\n"
         "[-hkcr\\clsid\\{x}]\n\n[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\n@=\"new\"\n"},
        {"a value of a key implied after a deletion of its own",
         "[HKCU\\A]\n\"a\"=\"1\"\n[-HKCU\\A]\n[HKCU\\A\\S]\n\"s\"=\"1\"\n",
         set(u"HKCU\\A", u"a", RegValue::string(u"2")),
         "[HKCU\\A]\n\"a\"=\"1\"\n[-HKCU\\A]\n[HKCU\\A\\S]\n\"s\"=\"1\"\n\n"
         "[HKEY_CURRENT_USER\\A]\n\"a\"=\"2\"\n"},
        {"the same value changes nothing", "[HKCU\\A]\n\"d\"=dword:1\n",
         set(u"HKCU\\A", u"d", RegValue::dword(1)), "[HKCU\\A]\n\"d\"=dword:1\n"},
    };
    for (const auto& layout : kLayouts)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(layout.name) + ": " + c.name);
            RegistryStore store = RegistryStore::parse(layout.file(c.before), "u.reg");
            c.change(store);
            const std::string written = store.serialize();
            EXPECT_EQ(written, layout.file(c.after));
            // What the update set is what a read of the written file finds.
            EXPECT_TRUE(RegistryStore::parse(written, "u.reg") == store);
            // An update builds the tree only where it needs it.
            RegistryStore update = RegistryStore::parseForUpdate(layout.file(c.before), "u.reg");
            c.change(update);
            EXPECT_EQ(update.serialize(), layout.file(c.after));
            EXPECT_TRUE(RegistryStore::parse(update.serialize(), "u.reg") == update);
        }
}

// Where new sections end the file, they end it as it ended; so removing them again gives back
// the file byte for byte.
TEST(RegistryUpdate, KeysAddedAndRemovedAgainLeaveTheFileAsItWas) {
    const char* const files[] = {
        "",
        "[HKCU\\A]\n\"a\"=\"1\"\n",
        "[HKCU\\A]\n\"a\"=\"1\"\n\n",
        "[HKCU\\A]\n\"a\"=\"1\"\n\n\n; end\n",
        "[HKCR\\CLSID\\{Other}]\n@=\"x\"\n\n[-HKCR\\CLSID\\{New}]\n",
    };
    for (const auto& layout : kLayouts)
        for (const char* file : files) {
            SCOPED_TRACE(std::string(layout.name) + ": " + file);
            const std::string bytes = layout.file(file);
            for (const bool forUpdate : {false, true}) {
                RegistryStore store = forUpdate ? RegistryStore::parseForUpdate(bytes, "r.reg")
                                                : RegistryStore::parse(bytes, "r.reg");
                store.setValue(u"HKCR\\CLSID\\{New}\\InprocServer32", u"", RegValue::string(u"l"));
                store.setValue(u"HKCR\\New.Id", u"", RegValue::string(u"n"));
                store.setValue(u"HKCU\\A\\New", u"n", RegValue::dword(1));
                const std::string added = store.serialize();
                RegistryStore again = forUpdate ? RegistryStore::parseForUpdate(added, "r.reg")
                                                : RegistryStore::parse(added, "r.reg");
                EXPECT_TRUE(again.deleteKey(u"HKCR\\CLSID\\{New}"));
                EXPECT_TRUE(again.deleteKey(u"HKCR\\New.Id"));
                EXPECT_TRUE(again.deleteKey(u"HKCU\\A\\New"));
                EXPECT_EQ(again.serialize(), bytes);
            }
        }
}

// Values set and keys created on a store read for an update are written from the keys they touch
// alone: the same text, in the same format, as from the whole tree.
TEST(RegistryUpdate, FromTheKeysTouchedAsFromTheWholeTree) {
    // Bodies in which a key is more than one section: HKCU\A is interrupted by HKCU\B, deleted and
    // opened again, present only through its subkeys, or spelled in another case. One ends in an
    // open hex list and one without a line end, where appending text needs care.
    const char* const files[] = {
        "[HKCU\\A]\n\"a\"=\"1\"\n\n[HKCU\\B]\n\"b\"=\"2\"\n\n[HKCU\\A]\n\"c\"=\"3\"\n\n[HKCU\\B]\n",
        "[HKCU\\A]\n\"a\"=\"1\"\n\n[-HKCU\\A]\n\n[HKCU\\A\\S]\n\"s\"=\"1\"\n[HKCU\\A]\n\"c\"="
        "\"3\"\n",
        "[HKCU\\A\\S\\T]\n\"t\"=\"1\"\n\n[HKCU\\B]\n\n[HKCU\\A\\U]\n\"u\"=hex:01,\\\n  "
        "02\n\n[HKCU\\C]\n",
        "[HKCU\\A]\n\"a\"=\"1\"\n\"a\"=\"2\"\n\"x\"=-\n; c\n\n[HKCU\\B]\n\"h\"=hex:01,\\",
        "[HKLM\\Z]\n\n[HKCU\\a]\n\"A\"=dword:1\n[hkcu\\A\\s]\n[-HKCU\\A\\S]\n[HKCU\\B]\n\"b\"="
        "\"2\"",
    };
    // Each change also gets a list for the results of its delete calls. No result is spelled out,
    // since it depends on the body; what counts is that both stores report the same.
    const std::function<void(RegistryStore&, std::vector<bool>&)> changes[] = {
        [](RegistryStore& s, std::vector<bool>&) {
            s.setValue(u"HKCU\\A", u"n", RegValue::dword(2));
        },
        [](RegistryStore& s, std::vector<bool>&) {
            s.setValue(u"HKCU\\a", u"A", RegValue::string(u"new"));
        },
        [](RegistryStore& s, std::vector<bool>&) {
            // The child is created before HKCU\A\S itself gets a value, and HKU is a hive none of
            // the bodies has.
            s.createKey(u"HKCU\\A\\S\\New");
            s.setValue(u"HKCU\\A\\S", u"n", RegValue::string(u"x"));
            s.setValue(u"HKCU\\B", u"b", RegValue::string(u"3"));
            s.createKey(u"HKU\\New");
        },
        [](RegistryStore& s, std::vector<bool>&) {
            // In the third body "u" already holds 01,02, wrapped over two lines. The second call
            // therefore goes back to the value the file started with, and both stores must agree
            // on how it is then written.
            s.setValue(u"HKCU\\A\\U", u"u", RegValue::binary({9}));
            s.setValue(u"HKCU\\A\\U", u"u", RegValue::binary({1, 2}));
            s.createKey(u"HKCU\\A");
        },
        // A name the 8-bit encodings can't hold: the whole store goes into another format.
        [](RegistryStore& s, std::vector<bool>&) {
            s.setValue(u"HKCU\\A", u"\u4E2D", RegValue::dword(1));
        },
        [](RegistryStore& s, std::vector<bool>& found) {
            // Mixes pending changes with deletions that undo them: HKCU\A\S\T gets a value, then
            // its parent is deleted, then the already deleted child is deleted again, and at last
            // HKCU\A\S comes back with a new value. The missing key and value check that a delete
            // which finds nothing reports the same in both stores.
            s.setValue(u"HKCU\\A\\S\\T", u"n", RegValue::dword(2));
            found.push_back(s.deleteKey(u"HKCU\\Missing"));
            found.push_back(s.deleteValue(u"HKCU\\A", u"missing"));
            found.push_back(s.deleteValue(u"HKCU\\A", u"a"));
            found.push_back(s.deleteValue(u"HKCU\\B", u"b"));
            found.push_back(s.deleteKey(u"HKCU\\A\\S"));
            found.push_back(s.deleteKey(u"HKCU\\A\\S\\T"));
            s.setValue(u"HKCU\\A\\S", u"again", RegValue::dword(3));
            found.push_back(s.deleteKey(u"HKLM"));
        },
        [](RegistryStore& s, std::vector<bool>& found) {
            // After the whole key is gone, a value in it is deleted and a subkey created below it,
            // so the update must remember the deletion and not look at the old lines.
            found.push_back(s.deleteKey(u"HKCU\\A"));
            found.push_back(s.deleteValue(u"HKCU\\A", u"a"));
            s.createKey(u"HKCU\\A\\New");
        },
        // Something that needs the tree, after a change kept for later.
        [](RegistryStore& s, std::vector<bool>&) {
            s.setValue(u"HKCU\\A", u"n", RegValue::dword(2));
            EXPECT_EQ(s.value(u"HKCU\\A", u"n"), RegValue::dword(2));
            s.deleteKey(u"HKCU\\B");
        },
    };
    // Runs each change on each body in each layout, always starting from freshly parsed stores, so
    // no change sees what another one did.
    for (const auto& layout : kLayouts)
        for (const char* file : files)
            for (size_t i = 0; i < std::size(changes); ++i) {
                SCOPED_TRACE(std::string(layout.name) + ": change " + std::to_string(i) + " of " +
                             file);
                const std::string bytes = layout.file(file);
                RegistryStore whole = RegistryStore::parse(bytes, "u.reg");
                RegistryStore update = RegistryStore::parseForUpdate(bytes, "u.reg");
                std::vector<bool> foundInWhole, foundInUpdate;
                changes[i](whole, foundInWhole);
                changes[i](update, foundInUpdate);
                EXPECT_EQ(foundInUpdate, foundInWhole);
                FileFormat wholeFormat, updateFormat;
                // The update's text is taken before the two stores are compared, so whatever that
                // comparison has to build can't influence how the text was made.
                EXPECT_EQ(update.serialize(update.format(), &updateFormat),
                          whole.serialize(whole.format(), &wholeFormat));
                // Matters most for the name outside the 8-bit encodings: both stores have to pick
                // the same replacement format, not just write equal text.
                EXPECT_EQ(updateFormat, wholeFormat);
                EXPECT_TRUE(update == whole);
            }
}

} // namespace
