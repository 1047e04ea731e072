// The date/time format editor: one pattern in an edit box with a live preview, and the date and
// time tokens of the catalogue for insertion at the caret.
#pragma once

#include "forms/Controls.h"
#include "forms/Form.h"

#include <cstdint>
#include <string>

namespace KRSCommonDialog::datetime {

// Adds one row per catalogue entry first .. first + lastOffset (key and text the token, sub-items
// the example and the description); an entry that does not split into exactly three fields
// costs a beep and its row.
void FillFormatList(int32_t first, int32_t lastOffset, forms::ListView& list);

class FEditDateTimeText : public forms::Form {
public:
    FEditDateTimeText();

    // Shows the editor modally; on OK `DateTimeText` receives the edited text and the result is
    // true. Otherwise, and on any failure, `DateTimeText` is left as it was. `Authorization` is
    // kept with the form and has no effect.
    bool ShowDialog(std::u16string& DateTimeText, int32_t Authorization);

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;

private:
    void txtDateTimeText_Change();
    void txtDateTimeText_GotFocus();
    void txtDateTimeText_LostFocus();
    void cmdInsert_Click(int Index);
    void lvwDate_DblClick();
    void lvwTime_DblClick();
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    void ShowCursorMarker();

    bool m_ok = false;
    int32_t m_authorization = 0;

    forms::Frame* Frame1 = nullptr;
    forms::Label* lblEditIndextext = nullptr;
    forms::PictureBox* pctCursor = nullptr;
    forms::TextBox* txtDateTimeText = nullptr;
    forms::Label* lblPreviewLabel = nullptr;
    forms::Label* lblPreview = nullptr;
    forms::Frame* fraDateFormat = nullptr;
    forms::ListView* lvwDate = nullptr;
    forms::Frame* fraTimeFormat = nullptr;
    forms::ListView* lvwTime = nullptr;
    forms::ControlArray<forms::CommandButton> cmdInsert;
    forms::CommandButton* cmdOk = nullptr;
    forms::CommandButton* cmdCancel = nullptr;
    forms::CommandButton* cmdHelp = nullptr;
};

} // namespace KRSCommonDialog::datetime
