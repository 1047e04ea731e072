// KRTools.KRTextBox: a one-line Unicode text box. Its members, by dispatch id (the ids, the
// program id and the class id are the component's contract, contracts/KRTools.h):
//
//   0x68030001 Text       string   the whole text; a text put in is cut to MaxLength
//   0x68030002 LCID       long     the locale id; the box takes its locale (input methods, text
//                                  shaping, the preferred input language)
//   0x68030003 MaxLength  long     0: no limit; typing, pasting and input methods stop there
//   0x68030004 Font       object   the caller's font object, kept by reference (IFontDisp)
//   0x68030005 SelStart   long     0-based caret position (start of the selection)
//   0x68030006 SelLength  long     length of the selection
//   0x68030007 SelText    string   the selected text
//
// Positions count UTF-16 units; none of them ever splits a surrogate pair (a position inside one
// moves to its edge), and a length cut keeps whole characters. Enter and Esc are left to the
// form (its default and cancel buttons). The box raises "Change" whenever its text changes.
// Geometry (Left, Top, Width, Height) belongs to the form's control that hosts the box.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include "core/contracts/KRTools.h"
#include "forms/HostedControl.h"

#include <QLineEdit>
#include <QPointer>
#include <cstdint>
#include <string>

namespace KRSCommonDialog::krtools {

// The box's widget.
class UnicodeLineEdit : public QLineEdit {
public:
    explicit UnicodeLineEdit(QWidget* parent);

    // Cut to MaxLength at a character boundary; the caret goes to the start.
    void setBoxText(const QString& text);
    int boxMaxLength() const { return m_maxLength; }
    // Negative fails (CTL_E_INVALIDPROPERTYVALUE). The text is kept as it is.
    void setBoxMaxLength(int length);

    int selStart() const;
    void setSelStart(int start);
    int selLength() const;
    void setSelLength(int length);

    void setLcid(int32_t lcid);

    using QLineEdit::inputMethodQuery;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The text before the edit that is being validated.
    const QString& textBeforeEdit() const { return m_before; }

private:
    QString m_before;
    int m_maxLength = 0;
};

class KRTextBox final : public IDispatch, public forms::IHostedWidget {
public:
    KRTextBox();
    ~KRTextBox() override;

    DispId idOfName(std::u16string_view name) const override;
    Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) override;
    bool supportsInterface(const Guid& iid) const override;

    QWidget* widget(QWidget* parent) override;
    void setEventSink(EventSink sink) override { m_sink = std::move(sink); }

private:
    UnicodeLineEdit& edit(DispId id) const;
    void putFont(const Variant& value);

    QPointer<UnicodeLineEdit> m_edit;
    EventSink m_sink;
    FontPtr m_font;
    int32_t m_lcid = 0;
};

} // namespace KRSCommonDialog::krtools
