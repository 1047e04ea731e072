// Uses only the installed core headers: renders an index text preview and date/time patterns
// (also in a language of its own), and catches an automation error, without any toolkit.
#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/IndexText.h>

#include <iostream>

int main() {
    using namespace KRSCommonDialog;
    const DateTime moment{2002, 4, 7, 15, 8, 0};
    std::cout << toUtf8(Preview(u"Level @1v5.2@ m", moment)) << '|'
              << toUtf8(FormatDateTime(moment, u"h:nn AM/PM")) << '|'
              << toUtf8(FormatDateTime(moment, u"dddd hh:mm", Language::English)) << '|';
    try {
        Variant(u"x").toInt32();
    } catch (const AutomationError& e) {
        std::cout << AutomationError::hex(e.hresult()) << '\n';
        return 0;
    }
    return 1;
}
