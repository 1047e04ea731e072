// The preview commands: the index text preview and the date/time renderer without a dialog.
#include "Commands.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/IndexText.h>
#include <KRSCommonDialog/Tooling.h>

namespace krsdlg {

namespace {

using namespace KRSCommonDialog;

int print(const Invocation& run, const std::u16string& text) {
    printResult(run, toUtf8(text));
    return 0;
}

} // namespace

int cmdPreview(const Invocation& run) {
    // Day and month names follow the configured dialog language.
    tooling::loadDialogLanguage();
    const std::u16string& text = *run.subject;
    return print(run, run.moment ? Preview(text, *run.moment) : Preview(text));
}

int cmdFormatDateTime(const Invocation& run) {
    tooling::loadDialogLanguage();
    return print(run, FormatDateTime(run.moment.value_or(currentDateTime()), *run.subject));
}

int cmdFormatPreview(const Invocation& run) {
    tooling::loadDialogLanguage();
    const std::u16string& pattern = *run.subject;
    return print(run, run.moment ? FormatPreview(pattern, *run.moment) : FormatPreview(pattern));
}

} // namespace krsdlg
