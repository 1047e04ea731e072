// The preview commands: the index text preview and the date/time renderer without a dialog.
#include "Commands.h"

#include "resources/MResources.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/IndexText.h>

#include <iostream>
#include <optional>
#include <string_view>

namespace krsdlg {

namespace {

using KRSCommonDialog::DateTime;

struct EngineArgs {
    std::string subject;
    std::optional<DateTime> moment;
};

// Reads "SUBJECT [OPTION ISO]" (also "OPTION=ISO"; "--" ends the options). Returns 0 on success,
// otherwise the exit code after the message.
int parseEngineArgs(const Args& args, std::string_view command, std::string_view subjectName,
                    std::string_view option, EngineArgs& out) {
    const std::string prefix = std::string(command) + ": ";
    std::optional<std::string> subject;
    std::optional<std::string> iso;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == option) {
            if (i + 1 >= args.size())
                return fail(prefix + std::string(option) + " needs an ISO 8601 date and time");
            iso = args[++i];
        } else if (!optionsEnded && arg.size() > option.size() && arg.starts_with(option) &&
                   arg[option.size()] == '=') {
            iso = arg.substr(option.size() + 1);
        } else if (!optionsEnded && arg.size() > 1 && arg.starts_with("--")) {
            return fail(prefix + "unknown option '" + arg + "'");
        } else if (subject) {
            return fail(prefix + "only one " + std::string(subjectName) + " is taken, got '" + arg +
                        "' too");
        } else {
            subject = arg;
        }
    }
    if (!subject)
        return fail(prefix + "no " + std::string(subjectName) + " given");
    out.subject = *subject;
    if (iso) {
        out.moment = KRSCommonDialog::parseIsoDateTime(*iso);
        if (!out.moment)
            return fail(prefix + "malformed date and time '" + *iso +
                        "' (expected YYYY-MM-DD, YYYY-MM-DDThh:mm or YYYY-MM-DDThh:mm:ss)");
    }
    // Day and month names follow the configured dialog language.
    KRSCommonDialog::resources::InitResources();
    return 0;
}

int print(const std::u16string& text) {
    std::cout << KRSCommonDialog::toUtf8(text) << '\n';
    return 0;
}

} // namespace

int cmdPreview(const Args& args) {
    EngineArgs a;
    if (const int rc = parseEngineArgs(args, "preview", "TEXT", "--now", a))
        return rc;
    const std::u16string text = KRSCommonDialog::fromUtf8(a.subject);
    return print(a.moment ? KRSCommonDialog::Preview(text, *a.moment)
                          : KRSCommonDialog::Preview(text));
}

int cmdFormatDateTime(const Args& args) {
    EngineArgs a;
    if (const int rc = parseEngineArgs(args, "format-datetime", "PATTERN", "--at", a))
        return rc;
    const DateTime moment = a.moment ? *a.moment : KRSCommonDialog::currentDateTime();
    return print(KRSCommonDialog::FormatDateTime(moment, KRSCommonDialog::fromUtf8(a.subject)));
}

int cmdFormatPreview(const Args& args) {
    EngineArgs a;
    if (const int rc = parseEngineArgs(args, "format-preview", "PATTERN", "--now", a))
        return rc;
    const std::u16string pattern = KRSCommonDialog::fromUtf8(a.subject);
    return print(a.moment ? KRSCommonDialog::FormatPreview(pattern, *a.moment)
                          : KRSCommonDialog::FormatPreview(pattern));
}

} // namespace krsdlg
