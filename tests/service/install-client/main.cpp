// Uses only the installed public headers: creates Global by program id (no registration, so
// the installed library serves) and calls one method through the dispatch interface: the data
// type of an item of the installed sample project.
#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <iostream>

int main() {
    using namespace KRSCommonDialog;
    KRSCommonDialog::Global global;
    const DispatchPtr object = CreateObject(u"KRSCommonDialog.Global");
    std::vector<Variant> args{Variant(u"Tank1.Level")};
    try {
        const Variant code = object->invokeByName(u"KRCDLGetSilentItemDataType", args);
        std::cout << "Tank1.Level: " << code.toInt32() << '\n';
    } catch (const AutomationError& e) {
        std::cout << AutomationError::hex(e.hresult()) << ' ' << e.description() << '\n';
        return 1;
    }
    return 0;
}
