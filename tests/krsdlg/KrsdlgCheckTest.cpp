// krsdlg check, run as the built binary on a fixture file with known findings: the compiler-style
// output, the language, standard input, --json, --null, the project database and every exit
// code.
#include "RunKrsdlg.h"

#include <ScopedRegistry.h>

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using krstest::KrsdlgRun;
using krstest::Outcome;
using krstest::runKrsdlg;
using krstest::ScopedRegistry;

namespace {

// The macro must be a string literal, since the file name is joined to it at compile time. The
// tool prints the path as it was given, so the same constant also begins the expected findings.
const std::string kFixture = KRS_CHECK_FIXTURES "/findings.txt";

// Runs the binary with "check" put before the arguments, so callers pass only what follows the
// command. The input becomes its standard input, which is what gets checked when no file is named;
// it is empty unless given.
Outcome check(std::vector<std::string> args, std::string input = {}) {
    KrsdlgRun run;
    run.args = std::move(args);
    run.args.insert(run.args.begin(), "check");
    run.input = std::move(input);
    return krstest::runKrsdlg(run);
}

// The value goes under the key that lcidFile() opened, as its last line.
std::string registryWithProject(int lcid, const std::string& database) {
    // The database path goes between the quotes as it is, without any escaping. The line must
    // follow directly on the text of lcidFile(), or it would belong to another key.
    return ScopedRegistry::lcidFile(lcid) + "\"ProjectDatabase\"=\"" + database + "\"\r\n";
}

TEST(KrsdlgCheck, PrintsEachFindingAsCompilersDo) {
    // GIVEN the sample project (no database configured) and two parameters per text
    ScopedRegistry registry = ScopedRegistry::withLcid(1031);
    const Outcome run = check({kFixture, "--params", "2"});
    // 1 means that findings were reported, as opposed to 2 for a run that failed.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Findings are the result, so they belong on standard output; standard error stays empty even
    // with exit code 1.
    EXPECT_EQ(run.err, "");
    const std::string f = kFixture;
    EXPECT_EQ(run.out,
              f +
                  ":3:2: error: item-number-beyond: Parameter \u201E3\u201C gibt es nicht; die "
                  "Liste hat 2 Parameter.\n" +
                  f +
                  ":3:12: error: unknown-format-letter: \u201Ek\u201C ist kein "
                  "Formatbuchstabe; der Platzhalter zeigt nichts an.\n" +
                  f +
                  ":5:2: warning: unpaired-at: Dieses \u201E@\u201C hat kein Gegenst\u00FCck "
                  "und wird als Text angezeigt.\n" +
                  f +
                  ":6:3: error: unknown-index-text: Das Projekt hat keinen Indextext "
                  "\u201ENoSuchText\u201C.\n" +
                  f +
                  ":6:18: error: empty-placeholder: \u201E@@\u201C ist ein leerer Platzhalter "
                  "und zeigt nichts an.\n");
}

TEST(KrsdlgCheck, ReadsStandardInputInTheConfiguredLanguage) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    const Outcome run = check({"--no-project"}, "ok\r\nx @0v@\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out,
              "<stdin>:2:4: error: item-number-zero: There is no parameter \"0\"; parameters "
              "count from 1.\n"); // --lang chooses the language of this run.
    const Outcome german = check({"--no-project", "--lang", "de"}, "@0v@");
    // The registry still says 1033, English, so the German text can only come from --lang.
    EXPECT_EQ(german.out, "<stdin>:1:2: error: item-number-zero: Parameter \u201E0\u201C gibt es "
                          "nicht; Parameter z\u00E4hlen ab 1.\n");
}

TEST(KrsdlgCheck, ExitsZeroWithoutFindings) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1031);
    // Without --params no item number is too large, without a project no name unknown.
    const Outcome run = check({"--no-project"}, "@9v@ @iAnything@\n\n@1h@@2d@");
    // Two more things must not count as findings: the empty line, and the "@@" in "@1h@@2d@",
    // where one placeholder closes and the next opens.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(KrsdlgCheck, JsonIsOneArrayOfFindings) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    const Outcome run = check({kFixture, "--params=2", "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const nlohmann::json findings = nlohmann::json::parse(run.out);
    ASSERT_TRUE(findings.is_array());
    ASSERT_EQ(findings.size(), 5u);
    EXPECT_EQ(
        findings[1],
        (nlohmann::json{{"file", kFixture},
                        {"line", 3},
                        {"column", 12},
                        {"columns", {{"display", 12}, {"byte", 12}, {"char", 12}, {"utf16", 12}}},
                        {"text", 3},
                        {"start", 12},
                        {"end", 12},
                        {"severity", "error"},
                        {"code", "unknown-format-letter"},
                        {"message", "\"k\" is no format letter; the "
                                    "placeholder shows nothing."}}));
    EXPECT_EQ(findings[4]["code"], "empty-placeholder");
    // No findings: an empty array.
    const Outcome none = check({"--json", "--no-project"}, "fine\n");
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(none.out), nlohmann::json::array());
}

TEST(KrsdlgCheck, NulSeparatedTextsMayHoldLineBreaks) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    // The length has to be given, or the string would end at its first NUL. It is 10 bytes for the
    // first text, a NUL, 4 for "x @@", a NUL and the last at sign: 17.
    const std::string input("Level\n@1k@\0x @@\0@", 17);
    for (const char* flag : {"-0", "--null"}) {
        SCOPED_TRACE(flag);
        const Outcome run = check({flag, "--no-project", "--json"}, input);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const nlohmann::json f = nlohmann::json::parse(run.out);
        ASSERT_EQ(f.size(), 3u);
        // The lines and columns are the file's: the second text starts after the NUL on line 2.
        EXPECT_EQ(f[0]["code"], "unknown-format-letter");
        EXPECT_EQ((std::vector<int>{f[0]["line"], f[0]["column"], f[0]["text"], f[0]["start"]}),
                  (std::vector<int>{2, 3, 1, 9}));
        EXPECT_EQ(f[1]["code"], "empty-placeholder");
        // A NUL takes up a column but starts no line. After "@1k@" in columns 1 to 4 and the NUL
        // in 5, the second text begins at 6, so its third character is in column 8.
        EXPECT_EQ((std::vector<int>{f[1]["line"], f[1]["column"], f[1]["text"], f[1]["start"]}),
                  (std::vector<int>{2, 8, 2, 3}));
        EXPECT_EQ(f[2]["code"], "unpaired-at");
        EXPECT_EQ((std::vector<int>{f[2]["line"], f[2]["column"], f[2]["text"]}),
                  (std::vector<int>{2, 11, 3}));
    }
}

TEST(KrsdlgCheck, NamesComeFromTheChosenProject) {
    // GIVEN a configured project database that does not exist
    ScopedRegistry registry(registryWithProject(1033, "/nonexistent/project.db"));
    const std::string text = "@iValveState@ @iNoSuchText@\n";
    // THEN the default fails naming it, --no-project checks no names, --project reads the one named
    const Outcome configured = check({}, text);
    // A project that can't be opened is a failure, not a check without names: otherwise a wrong
    // path would look like a file without findings.
    EXPECT_EQ(configured.exitCode, 2);
    EXPECT_NE(configured.err.find("/nonexistent/project.db"), std::string::npos) << configured.err;
    EXPECT_EQ(configured.out, "");
    // The registry still names the missing database, so this passes only if --no-project keeps it
    // from being needed.
    EXPECT_EQ(check({"--no-project"}, text).exitCode, 0);
    const Outcome chosen = check({"--project", KRS_SAMPLE_PROJECT_DB}, text);
    EXPECT_EQ(chosen.exitCode, 1) << chosen.err;
    // ValveState exists in the sample project, so only the second name is reported. Column 17 is
    // the N of NoSuchText, after the at sign in 15 and the i in 16.
    EXPECT_EQ(chosen.out, "<stdin>:1:17: error: unknown-index-text: The project has no index text "
                          "\"NoSuchText\".\n");
}

TEST(KrsdlgCheck, UsageAndInputErrorsExitTwo) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        const char* mentioned;
    } const cases[] = {
        {{"/nonexistent/texts.txt"}, "", "can't read '/nonexistent/texts.txt'"},
        {{"--params", "-1"}, "", "--params needs a parameter count"},
        {{"--params", "two"}, "", "got 'two'"},
        {{"--params"}, "", "--params needs"},
        {{"--project", "x.db", "--no-project"}, "", "exclude each other"},
        {{"--no-project"}, "fine\nbad \xff@\n", "<stdin>:2: the text is not valid UTF-8 (byte 5"},
        {{"--lcid", "1033"}, "", "unknown option '--lcid'"},
        {{"--params", "2147483648"}, "", "--params needs a parameter count (0 to 2147483647)"},
        {{"--column-unit", "bytes"}, "", "--column-unit needs display, byte, char or utf16"},
        {{"--encoding", "latin1"}, "", "--encoding needs utf-8, utf-16 or windows-1252"},
        {{"--fail-on", "warnings"}, "", "--fail-on needs error, warning or never"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentioned);
        const Outcome run = check(c.args, c.input);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("krsdlg: check: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.mentioned), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // A file that can't be read after one that can: the findings so far, then the error.
    const Outcome partly = check({"--no-project", kFixture, "/nonexistent/texts.txt"});
    EXPECT_EQ(partly.exitCode, 2);
    EXPECT_NE(partly.out.find("unpaired-at"), std::string::npos);
}

// What a finding quotes can't reach the terminal: control characters and the bidirectional
// controls are made visible, so that a finding is one line; JSON keeps the text exactly.
TEST(KrsdlgCheck, FindingsQuoteControlCharactersVisibly) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    struct Case {
        std::string input;
        std::vector<std::string> args;
        std::string expected;
    } const cases[] = {
        {"@1v5\x1b]0;pwned\x07@\n", {}, "\"\\x1b]0;pwned\\x07\" after \"@1v5\" is not shown."},
        {std::string("@1\nk@\0", 6), {"-0"}, "The invisible character U+000A is no format letter"},
        {"@1v5\r\x7f@\n", {}, "\"\\r\\x7f\" after"},
        {"@1v5\xe2\x80\xae"
         "ab\xc2\x85@\n",
         {},
         "\"U+202EabU+0085\" after"},
        {"@1\xe2\x81\xa6@\n", {}, "The invisible character U+2066 is no format letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> args = c.args;
        args.push_back("--no-project");
        const Outcome run = check(args, c.input);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        for (const char ch : run.out)
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << run.out;
        EXPECT_EQ(run.out.find("\xe2\x80\xae"), std::string::npos);
        EXPECT_EQ(run.out.find("\xc2\x85"), std::string::npos);
    }
    // The file name is shown the same way.
    const Outcome named = check({"--no-project", "/nonexistent/\x1b[2J.txt"});
    EXPECT_NE(named.err.find("\\x1b[2J"), std::string::npos) << named.err;
    // JSON keeps the text as it is.
    const Outcome json = check({"--no-project", "--json"}, "@1v5\x1b]0;x\x07@\n");
    const nlohmann::json findings = nlohmann::json::parse(json.out);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]["message"], "\"\x1b]0;x\x07\" after \"@1v5\" is not shown.");
}

// A text longer than the pieces the input is checked in, and outputs many times larger than the
// input: the same findings, lines and columns as for a short text.
TEST(KrsdlgCheck, LongTextsAreCheckedAsAWhole) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    // One line of 100,001 "@": 50,000 empty placeholders, the length rule at 256 between them,
    // the odd last "@" as text.
    const std::string ats(100001, '@');
    const Outcome run = check({"--no-project", "--json"}, "x\n" + ats + "\ny @k@\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const nlohmann::json f = nlohmann::json::parse(run.out);
    ASSERT_EQ(f.size(), 50000u + 3u);
    EXPECT_EQ(f[0]["code"], "empty-placeholder");
    EXPECT_EQ(f[127]["start"], 255);
    EXPECT_EQ(f[128]["code"], "text-too-long");
    EXPECT_EQ(f[128]["start"], 256);
    EXPECT_EQ(f[128]["end"], 100001);
    EXPECT_EQ(f[128]["message"], "The text has 100,001 characters; the editor keeps only the "
                                 "first 255.");
    EXPECT_EQ(f[129]["start"], 257);
    bool ordered = true;
    for (std::size_t i = 0; i < 50000 + 1; ++i) {
        const std::size_t k = i < 128 ? i : i - 1; // the placeholder's number
        if (i == 128)
            continue;
        ordered = ordered && f[i]["line"] == 2 && f[i]["start"] == 2 * k + 1 &&
                  f[i]["column"] == 2 * k + 1 && f[i]["code"] == "empty-placeholder";
    }
    EXPECT_TRUE(ordered);
    EXPECT_EQ(f[50001]["code"], "unpaired-at");
    EXPECT_EQ(f[50001]["start"], 100001);
    EXPECT_EQ(f[50002]["line"], 3);
    EXPECT_EQ(f[50002]["column"], 4);

    // A long text of text: "@" far apart, a long placeholder, characters of every length.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "Temperatur \xC2\xB0"
                "C \xE6\xB8\xA9\xF0\x9F\x98\x80 ";
    text += "@1v" + std::string(70000, 'x') + "@ @1k@";
    const Outcome mixed = check({"--no-project", "--json", "--lang", "de"}, text + "\r\n");
    const nlohmann::json m = nlohmann::json::parse(mixed.out);
    ASSERT_EQ(m.size(), 3u) << mixed.out.substr(0, 500);
    const int64_t units = 3000 * 18; // "Temperatur °C 温😀 " in UTF-16 units
    EXPECT_EQ(m[0]["code"], "text-too-long");
    EXPECT_EQ(m[0]["end"], units + 3 + 70000 + 1 + 5);
    EXPECT_EQ(m[0]["message"],
              "Der Text hat 121.009 Zeichen (124.009 UTF-16-Einheiten); der Editor "
              "beh\u00E4lt nur die ersten 255 Einheiten.");
    EXPECT_EQ(m[1]["code"], "ignored-text");
    EXPECT_EQ(m[1]["start"], units + 4);
    EXPECT_EQ(m[1]["columns"]["utf16"], units + 4);
    EXPECT_EQ(m[1]["columns"]["char"], 3000 * 17 + 4);
    EXPECT_EQ(m[1]["columns"]["display"], 3000 * 19 + 4);
    EXPECT_EQ(m[1]["columns"]["byte"], text.find("@1v") + 4);
    EXPECT_EQ(m[2]["code"], "unknown-format-letter");
    EXPECT_EQ(m[2]["start"], units + 3 + 70000 + 1 + 4);
}

// A text that is not valid in its encoding names its file, line and byte; the files after it
// are still checked, and the run ends with exit code 2.
TEST(KrsdlgCheck, AnInvalidTextEndsItsFileOnly) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    const Outcome long_ = check({"--no-project"}, "@@\n" + std::string(70000, 'x') + "\xff\n@@\n");
    EXPECT_EQ(long_.exitCode, 2);
    EXPECT_EQ(long_.out.find("<stdin>:3"), std::string::npos) << long_.out;
    EXPECT_NE(long_.err.find("<stdin>:2: the text is not valid UTF-8 (byte 70001 of text 2)"),
              std::string::npos)
        << long_.err;
}

// COLUMN in each unit, for the texts where they differ: characters of two, three and four
// bytes, wide characters and tabs before the finding.
TEST(KrsdlgCheck, ColumnsCountInTheChosenUnit) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    struct Case {
        std::string text;
        int display, byte, character, utf16;
    } const cases[] = {
        {"Temperatur \xC2\xB0"
         "C @1k@",
         17, 18, 17, 17},
        {"\xE6\xB8\xA9\xE5\xBA\xA6 @1k@ \xE2\x84\x83", 8, 10, 6, 6},
        {"\t@1k@", 11, 4, 4, 4},
        {"ab\tc\t@1k@", 19, 8, 8, 8},
        {"\xF0\x9F\x98\x80 @1k@", 6, 8, 5, 6},
        {"e\xCC\x81 @1k@", 5, 7, 6, 6}, // a combining accent takes no column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto column = [&](const char* unit) {
            std::vector<std::string> args{"--no-project"};
            if (unit)
                args.push_back(std::string("--column-unit=") + unit);
            const Outcome run = check(args, c.text + "\n");
            const std::size_t at = run.out.find(":1:");
            return at == std::string::npos ? -1 : std::stoi(run.out.substr(at + 3));
        };
        EXPECT_EQ(column(nullptr), c.display);
        EXPECT_EQ(column("display"), c.display);
        EXPECT_EQ(column("byte"), c.byte);
        EXPECT_EQ(column("char"), c.character);
        EXPECT_EQ(column("utf16"), c.utf16);
        const Outcome json = check({"--no-project", "--json", "--column-unit", "byte"}, c.text);
        const nlohmann::json f = nlohmann::json::parse(json.out).at(0);
        EXPECT_EQ(f["column"], c.byte);
        EXPECT_EQ(f["columns"], (nlohmann::json{{"display", c.display},
                                                {"byte", c.byte},
                                                {"char", c.character},
                                                {"utf16", c.utf16}}));
    }
}

// Texts as Windows tools write them give the findings of their UTF-8 copy: a UTF-8 byte order
// mark is skipped, UTF-16 with a mark and Windows-1252 (with --encoding) are read.
TEST(KrsdlgCheck, ReadsByteOrderMarksUtf16AndWindows1252) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    const std::string utf8 = "Temperatur \xC2\xB0"
                             "C @1k@\r\n" +
                             std::string(254, 'x') + "\n";
    const Outcome plain = check({"--no-project"}, utf8);
    ASSERT_EQ(plain.exitCode, 1) << plain.err;
    ASSERT_NE(plain.out, "");
    EXPECT_EQ(plain.out.find("text-too-long"), std::string::npos);
    const auto utf16 = [&](bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        const std::u16string text = KRSCommonDialog::fromUtf8(utf8);
        for (const char16_t c : text) {
            const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
            out += little ? std::string{low, high} : std::string{high, low};
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> args;
    } const cases[] = {
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8, {}},
        {"UTF-16LE with a byte order mark", utf16(true), {}},
        {"UTF-16BE with a byte order mark", utf16(false), {}},
        {"UTF-16LE without one", utf16(true).substr(2), {"--encoding", "utf-16"}},
        {"Windows-1252",
         "Temperatur \xB0"
         "C @1k@\r\n" +
             std::string(254, 'x') + "\n",
         {"--encoding=windows-1252"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back("--no-project");
        const Outcome run = check(args, c.input);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, plain.out);
    }
}

TEST(KrsdlgCheck, InvalidTextsNameFileLineAndByteAndTheRunGoesOn) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    const std::string dir = ::testing::TempDir();
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    };
    // A lone surrogate in UTF-16, a stray byte in UTF-8, then a good file.
    const std::string surrogate =
        write("surrogate.txt", std::string("\xFF\xFE@\0@\0\n\0x\0\x00\xD8y\0\n\0", 16));
    const std::string latin = write("latin.txt", "@@\nL\xE4nge\n");
    const std::string good = write("good.txt", "@1k@\n");
    const Outcome run = check({"--no-project", surrogate, latin, good});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "krsdlg: check: " + surrogate +
                           ":2: the text is not valid UTF-16 (byte 3 of text 2)\n"
                           "krsdlg: check: " +
                           latin + ":2: the text is not valid UTF-8 (byte 2 of text 2)\n");
    // The findings before the bad texts, and those of the file after them.
    EXPECT_NE(run.out.find(surrogate + ":1:1: error: empty-placeholder"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(latin + ":1:1: error: empty-placeholder"), std::string::npos);
    EXPECT_NE(run.out.find(good + ":1:3: error: unknown-format-letter"), std::string::npos);
}

TEST(KrsdlgCheck, FailOnChoosesWhichFindingsFail) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    struct Case {
        const char* input;
        const char* failOn;
        int exitCode;
    } const cases[] = {
        {"@1v5.@\n", nullptr, 1},       {"@1v5.@\n", "warning", 1}, {"@1v5.@\n", "error", 0},
        {"@1k@\n", "error", 1},         {"@1k@\n", "never", 0},     {"fine\n", "warning", 0},
        {"@1v0@ @1v5.@\n", "error", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + (c.failOn ? c.failOn : "default"));
        std::vector<std::string> args{"--no-project"};
        if (c.failOn)
            args.push_back(std::string("--fail-on=") + c.failOn);
        const Outcome run = check(args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // The findings are printed whatever fails.
        EXPECT_EQ(run.out.empty(), std::string(c.input) == "fine\n");
    }
}

// From a pipe, each text's findings are written before the next text comes: a script (or an
// editor) that feeds texts one at a time reads their findings as it goes.
TEST(KrsdlgCheck, FindingsOfAPipeComeAsItsTextsDo) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(KRSDLG_PATH, KRSDLG_PATH, "check", "--no-project", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Reads up to the next line break; blocks until krsdlg writes it.
    const auto readLine = [&] {
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    };
    ASSERT_EQ(write(in[1], "@1k@\n", 5), 5);
    // The pipe stays open: the first finding comes while krsdlg waits for more input.
    EXPECT_EQ(readLine(), "<stdin>:1:3: error: unknown-format-letter: \"k\" is no format letter; "
                          "the placeholder shows nothing.");
    ASSERT_EQ(write(in[1], "@@\n", 3), 3);
    EXPECT_EQ(readLine(),
              "<stdin>:2:1: error: empty-placeholder: \"@@\" is an empty placeholder and shows "
              "nothing.");
    close(in[1]);
    EXPECT_EQ(readLine(), "");
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(KrsdlgCheck, ManyTextsKeepTheirOrder) {
    // Enough texts for the checker to spread them over several threads.
    ScopedRegistry registry = ScopedRegistry::withLcid(1033);
    std::string input;
    std::string expected;
    for (int i = 1; i <= 30000; ++i) {
        input += "Text " + std::to_string(i) + " @1v@" + (i % 7 == 0 ? " @@" : "") + "\n";
        // The column grows with the number: in "Text 7 @1v@ @@" the empty placeholder starts at
        // 13, which is 12 plus one digit, and for 29995 it is 17.
        if (i % 7 == 0)
            expected += "<stdin>:" + std::to_string(i) + ":" +
                        std::to_string(12 + std::to_string(i).size()) +
                        ": error: empty-placeholder: \"@@\" is an empty placeholder and shows "
                        "nothing.\n";
    }
    const Outcome run = check({"--no-project"}, input);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Compared as one string, so a finding that is lost, doubled or out of input order fails.
    EXPECT_EQ(run.out, expected);
}

} // namespace
