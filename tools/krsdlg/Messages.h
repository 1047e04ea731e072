// Error messages of krsdlg: always one line on standard error, whatever the user typed or a
// failure's description holds.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace krsdlg {

// Input shown in a message: in single quotes, control characters as escapes ("\n", "\0",
// "\x1b"), direction and line-separator characters as "\u202e", bytes that are not UTF-8 as
// "\xff"; longer than kQuotedLength characters it is cut with an ellipsis and its length given.
inline constexpr std::size_t kQuotedLength = 80;
std::string quoted(std::string_view utf8);
std::string quoted(std::u16string_view text);

// `message` as one line: the same escapes as quoted() (without quotes), cut at kLineLength
// characters. For descriptions that may echo input (a path, a name) from deeper layers.
inline constexpr std::size_t kLineLength = 1000;
std::string oneLine(std::string_view message);

// Writes "krsdlg: <message>" as one line to `err` and returns 2.
int report(std::ostream& err, std::string_view message);

// The texts of the tool's own that it prints beside the library's, in German and English.
enum class Text {
    ConfigDefault,
    ConfigIn,
    ConfigSampleProject,
    ConfigSettingsFile,
    ConfigNone,
    ConfigWritesTo,
    NoSuchProject,
    ResultNotWritten,
    NoWindowPlatform,
    // Usage errors; {1}, {2}, ... stand for the arguments of say().
    UnknownOption,
    DashHint,
    TakesNoValue,
    Needs,
    NeedsGot,
    MoreThanOneId,
    OnlyOne,
    UnexpectedArgument,
    ItemsHint,
    NoStringId,
    NoSubject,
    IdOutOfRange,
    IdNotNumber,
    NotUtf8,
    ProjectDatabaseName,
    FontSize,
    FontFace,
    AttachWithScreenshot,
    MalformedMoment,
    NoCommand,
    TakesNoArguments,
    OneCommandHint,
    UnknownCommand,
    UnknownSetting,
    UnsetTakesNoOther,
    NeedsLang,
    NeedsWindowId,
    Needs32Bit,
    NeedsItemType,
    NeedsTextType,
    NeedsSeconds,
    NeedsSettingName,
    NeedsNameKind, // the last (MessagesTest goes through all)
};
// The language of message(): German unless English was chosen (--lang or the setting).
void useEnglishMessages(bool english);
std::string message(Text text);

// A message of the tool's own in both languages, so that it can be put together before the
// language is known (the command line is read before the settings).
struct Bilingual {
    std::string english;
    std::string german;

    bool operator==(const Bilingual&) const = default;
};
// `text` in both languages with {1}, {2}, ... replaced by `args`, which are the same in both.
Bilingual say(Text text, std::initializer_list<std::string_view> args = {});
Bilingual operator+(const Bilingual& a, const Bilingual& b);
// The one of the language useEnglishMessages() chose.
const std::string& chosen(const Bilingual& message);

// How guarded() reports a failure: with --verbose the HRESULT follows the description; with
// --json `json` also gets {"error":DESCRIPTION,"HRESULT":"0x..."} as the result.
struct FailureReport {
    bool verbose = false;
    std::ostream* json = nullptr;
    char end = '\n';
};

// Runs a command. Whatever escapes it becomes exit code 2 after one line on `err`: an
// AutomationError with its description (and its HRESULT as `how` says), std::bad_alloc as out of
// memory (E_OUTOFMEMORY), any other exception with its text.
int guarded(const std::function<int()>& command, std::ostream& err, const FailureReport& how = {});

} // namespace krsdlg
