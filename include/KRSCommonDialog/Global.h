// Global: the library's one public class. Each method opens one modal dialog and hands the
// user's result back through its by-reference arguments and its return value.
#pragma once

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Export.h>
#include <KRSCommonDialog/SelectionTypes.h>

#include <cstdint>
#include <memory>
#include <string>

namespace KRSCommonDialog {

// The dialog service, program id "KRSCommonDialog.Global" (dispatch interface _Global).
//
// Apartment-threaded: an instance is used only on the thread that created it; a call from
// another thread fails with RPC_E_WRONG_THREAD and changes nothing. Every failure is an
// AutomationError (HRESULT + description); a dialog that this build does not contain fails with
// E_NOTIMPL naming the dialog's form.
class KRSCOMMONDIALOG_EXPORT Global {
public:
    // Reads the language setting and rebuilds the string table of the calling thread. A failure
    // of the registry store (unreadable or malformed file, LCID not a number) is thrown as is.
    Global();
    ~Global();
    // A copy is bound to the thread of the instance it copies. A moved-from instance stays
    // usable (moving copies).
    Global(const Global& other);
    Global& operator=(const Global& other);

    // The index text editor: FEditFarEast for the East Asian locale ids 1028, 1041, 1042, 1054,
    // 2052, 2066, 3076 and 4100, FEditIndextext for every other LCID. On OK the editor leaves
    // its text in Indextext and the ";"-joined parameter names in ParamNames and the result is
    // true. Font refers to the same font object afterwards. Authorization has no effect.
    bool EditIndextext(std::u16string& Indextext, Variant& ParamNames, int32_t LCID, FontPtr& Font,
                       int32_t Authorization);

    // The item picker (FItemSelect): the chosen item name, "" on Cancel.
    std::u16string SelectItem(std::u16string& InitItem, EItemType& ItemType);

    // The index text picker (FIndextextSelect): the chosen name, "" on Cancel.
    std::u16string SelectIndextext(std::u16string& InitText, EIndexTextType& IndextextType);

    // The date/time format editor (FEditDateTimeText): true on OK, with the pattern in
    // DateTimeText. Authorization has no effect.
    bool EditDateTimeText(std::u16string& DateTimeText, int32_t Authorization);

    // The data type code of the named item, without any user interaction (FItemSelect).
    int32_t KRCDLGetSilentItemDataType(std::u16string& ItemName);

    // The multiple item picker (FMultiSelectItems): true on OK, with the chosen names in
    // ChoosedItems.
    bool MultiSelectItem(Variant& InitItems, Variant& ChoosedItems);

private:
    void checkThread(const char* method) const;

    // The state of an instance, behind a pointer so that it can grow without changing the
    // class's size or layout in the hosts compiled against this header.
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace KRSCommonDialog
