// Uses only the installed core headers: renders an index text preview and date/time patterns
// (also in a language of its own), prints the version of the headers and catches an automation
// error, without any toolkit.
#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/IndexText.h>
#include <KRSCommonDialog/Version.h>

#include <iostream>

// The version tests a host writes, in the preprocessor and in C++.
#if !defined(KRSCOMMONDIALOG_VERSION) ||                                                           \
    KRSCOMMONDIALOG_VERSION < KRSCOMMONDIALOG_VERSION_CHECK(2, 2, 0)
#error "the installed headers are older than 2.2.0"
#endif
static_assert(KRSCOMMONDIALOG_VERSION_CHECK(2, 10, 0) > KRSCOMMONDIALOG_VERSION_CHECK(2, 9, 255));
static_assert(KRSCOMMONDIALOG_VERSION_CHECK(3, 0, 0) > KRSCOMMONDIALOG_VERSION_CHECK(2, 255, 255));

int main() {
    using namespace KRSCommonDialog;
    const DateTime moment{2002, 4, 7, 15, 8, 0};
    std::cout << toUtf8(Preview(u"Level @1v5.2@ m", moment)) << '|'
              << toUtf8(FormatDateTime(moment, u"h:nn AM/PM")) << '|'
              << toUtf8(FormatDateTime(moment, u"dddd hh:mm", Language::English)) << '|'
              << KRSCOMMONDIALOG_VERSION_STRING << '|' << KRSCOMMONDIALOG_VERSION_MAJOR << '.'
              << KRSCOMMONDIALOG_VERSION_MINOR << '.' << KRSCOMMONDIALOG_VERSION_PATCH << '|'
              << std::hex << KRSCOMMONDIALOG_VERSION << std::dec << '|';
    try {
        Variant(u"x").toInt32();
    } catch (const AutomationError& e) {
        std::cout << AutomationError::hex(e.hresult()) << '\n';
        return 0;
    }
    return 1;
}
