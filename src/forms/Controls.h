// Controls of the dialog toolkit layer, thin subclasses of Qt widgets with the properties and
// events the dialogs use. A form creates them with Form::add (objectName = the control's name,
// geometry in twips relative to the container) and connects handlers:
//
//     add(txtDateTimeText, "txtDateTimeText", Frame1, {90, 510, 9945, 510}, 4);
//     txtDateTimeText->setMultiLine(true);
//     txtDateTimeText->setMaxLength(255);
//     txtDateTimeText->onChange([this] { txtDateTimeText_Change(); });
//     lvwDate->onDblClick([this] { lvwDate_DblClick(); });
//     add(cmdInsert, 0, "cmdInsert", fraDateFormat, {150, 3450, 1335, 375}, 9);
//     cmdInsert.onClick([this](int Index) { cmdInsert_Click(Index); });
//
// Texts are UTF-16 (std::u16string); positions in texts are 0-based (SelStart) as in a Windows
// text box. Colours are OLE colours: 0x00BBGGRR, or a system colour 0x800000nn (Services.h).
#pragma once

#include "forms/ControlProps.h"
#include "forms/ListView.h"
#include "forms/SimpleControls.h"
#include "forms/TextBox.h"
#include "forms/UpDown.h"
