// The library's own help: an HTML page per dialog in German and in English, compiled into the
// library as Qt resources, and a small window that shows one. It is what F1 opens unless a host
// routes help elsewhere (setHelpHandler, Services.h).
//
//     forms::showHelpTopic(10014, "FEditDateTimeText", forms::HelpLanguage::German, dialog);
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>

class QWidget;

namespace KRSCommonDialog::forms {

enum class HelpLanguage { German, English };

// The page for a help context id asked from the form named `formName`, as the dialog table
// (src/dialogs/Dialogs.cmake) gives it: 10014 is the topic of the index text editor, the
// date/time editor and the East Asian editor (the page of whichever of them asks), 20055 the
// parameter list of the index text editor, 100011 the multiple item picker; 0 and any other id
// open the contents.
QUrl helpPage(int32_t helpContextId, const QString& formName, HelpLanguage language);

// The names of the dialogs' pages (FEditIndextext, ...), in the order of the contents.
QStringList helpPages();

// Shows `page` in the help window over `over`'s window (reused while it is open), without
// blocking the dialog: the user can read and go on working. Returns the window (objectName
// "HelpWindow", its browser "txtHelp").
QWidget* showHelpWindow(const QUrl& page, QWidget* over);

// helpPage and showHelpWindow for the form `over` belongs to.
QWidget* showHelpTopic(int32_t helpContextId, const QString& formName, HelpLanguage language,
                       QWidget* over);

} // namespace KRSCommonDialog::forms
