#include <KRSCommonDialog/Global.h>

#include "core/automation/OutOfMemory.h"
#include "core/resources/MResources.h"
#include "dialogs/datetime/FEditDateTimeText.h"
#include "dialogs/indextext/FEditFarEast.h"
#include "dialogs/indextext/FEditIndextext.h"
#include "dialogs/select/FIndextextSelect.h"
#include "dialogs/select/FItemSelect.h"
#include "dialogs/select/FMultiSelectItems.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

namespace KRSCommonDialog {

namespace {

// The locale ids whose index texts need the plain Unicode editor.
constexpr int32_t kFarEastLcids[] = {1028, 1041, 1042, 1054, 2052, 2066, 3076, 4100};

bool isFarEastLcid(int32_t lcid) {
    return std::find(std::begin(kFarEastLcids), std::end(kFarEastLcids), lcid) !=
           std::end(kFarEastLcids);
}

// One function per form entry point, with the form's own argument list: a dialog plugs in by
// making its function call the form's ShowDialog (or GetSilentItemDataType).

// An index text editor form is addressed through its dispatch entry, by the name ShowDialog,
// with the five arguments by reference; the caller's string and variant receive what the form
// hands back (the form changes them only on OK).
bool callEditorShowDialog(IDispatch& form, std::u16string& Indextext, Variant& ParamNames,
                          int32_t& LCID, FontPtr& Font, int32_t& Authorization) {
    Variant args[5] = {Variant(Indextext), ParamNames, Variant(LCID),
                       Font ? Variant(DispatchPtr(Font)) : Variant(), Variant(Authorization)};
    const bool confirmed = form.invokeByName(u"ShowDialog", args, dispatch::kMethod).toBool();
    Indextext = args[0].toString();
    ParamNames = std::move(args[1]);
    Font = args[3].isObject() ? queryFont(args[3].asObject()) : nullptr;
    return confirmed;
}

bool showFEditIndextext(std::u16string& Indextext, Variant& ParamNames, int32_t& LCID,
                        FontPtr& Font, int32_t& Authorization) {
    const auto form = std::make_shared<indextext::FEditIndextextObject>();
    return callEditorShowDialog(*form, Indextext, ParamNames, LCID, Font, Authorization);
}

bool showFEditFarEast(std::u16string& Indextext, Variant& ParamNames, int32_t& LCID, FontPtr& Font,
                      int32_t& Authorization) {
    const auto form = std::make_shared<indextext::FEditFarEastObject>();
    return callEditorShowDialog(*form, Indextext, ParamNames, LCID, Font, Authorization);
}

std::u16string showFItemSelect(std::u16string& InitItem, EItemType& ItemType) {
    select::FItemSelect form;
    int32_t type = static_cast<int32_t>(ItemType);
    std::u16string result = form.ShowDialog(InitItem, type);
    ItemType = static_cast<EItemType>(type);
    return result;
}

std::u16string showFIndextextSelect(std::u16string& InitText, EIndexTextType& IndextextType) {
    select::FIndextextSelect form;
    int32_t type = static_cast<int32_t>(IndextextType);
    std::u16string result = form.ShowDialog(InitText, type);
    IndextextType = static_cast<EIndexTextType>(type);
    return result;
}

bool showFEditDateTimeText(std::u16string& DateTimeText, int32_t& Authorization) {
    datetime::FEditDateTimeText form;
    return form.ShowDialog(DateTimeText, Authorization);
}

int32_t silentFItemSelect(std::u16string& ItemName) {
    select::FItemSelect form;
    return form.GetSilentItemDataType(ItemName);
}

bool showFMultiSelectItems(Variant& InitItems, Variant& ChoosedItems) {
    select::FMultiSelectItems form;
    return form.ShowDialog(InitItems, ChoosedItems);
}

} // namespace

// Every entry of Global, the constructor included, reports allocation failure as the
// AutomationError E_OUTOFMEMORY naming itself, as every other failure reaches the caller.

struct Global::Private {
    std::thread::id thread; // the only thread the instance serves
};

Global::Global() {
    automation::translateBadAlloc("Global", [this] {
        d = std::make_unique<Private>(Private{std::this_thread::get_id()});
        resources::InitResources();
    });
}

Global::~Global() = default;

Global::Global(const Global& other) {
    automation::translateBadAlloc("Global", [&] { d = std::make_unique<Private>(*other.d); });
}

Global& Global::operator=(const Global& other) {
    if (this != &other)
        *d = *other.d;
    return *this;
}

void Global::checkThread(const char* method) const {
    if (std::this_thread::get_id() != d->thread)
        throw AutomationError(hr::RPC_E_WRONG_THREAD,
                              std::string(method) +
                                  ": the application called an interface that was marshalled for "
                                  "a different thread (a Global instance is used only on the "
                                  "thread that created it)");
}

bool Global::EditIndextext(std::u16string& Indextext, Variant& ParamNames, int32_t LCID,
                           FontPtr& Font, int32_t Authorization) {
    return automation::translateBadAlloc("EditIndextext", [&] {
        checkThread("EditIndextext");
        // The editor works on copies of LCID and Authorization and on a temporary font reference.
        int32_t lcid = LCID;
        int32_t authorization = Authorization;
        FontPtr font = Font;
        const bool confirmed =
            isFarEastLcid(lcid)
                ? showFEditFarEast(Indextext, ParamNames, lcid, font, authorization)
                : showFEditIndextext(Indextext, ParamNames, lcid, font, authorization);
        Font = queryFont(font);
        return confirmed;
    });
}

std::u16string Global::SelectItem(std::u16string& InitItem, EItemType& ItemType) {
    return automation::translateBadAlloc("SelectItem", [&] {
        checkThread("SelectItem");
        return showFItemSelect(InitItem, ItemType);
    });
}

std::u16string Global::SelectIndextext(std::u16string& InitText, EIndexTextType& IndextextType) {
    return automation::translateBadAlloc("SelectIndextext", [&] {
        checkThread("SelectIndextext");
        return showFIndextextSelect(InitText, IndextextType);
    });
}

bool Global::EditDateTimeText(std::u16string& DateTimeText, int32_t Authorization) {
    return automation::translateBadAlloc("EditDateTimeText", [&] {
        checkThread("EditDateTimeText");
        int32_t authorization = Authorization;
        return showFEditDateTimeText(DateTimeText, authorization);
    });
}

int32_t Global::KRCDLGetSilentItemDataType(std::u16string& ItemName) {
    return automation::translateBadAlloc("KRCDLGetSilentItemDataType", [&] {
        checkThread("KRCDLGetSilentItemDataType");
        return silentFItemSelect(ItemName);
    });
}

bool Global::MultiSelectItem(Variant& InitItems, Variant& ChoosedItems) {
    return automation::translateBadAlloc("MultiSelectItem", [&] {
        checkThread("MultiSelectItem");
        return showFMultiSelectItems(InitItems, ChoosedItems);
    });
}

} // namespace KRSCommonDialog
