/*
 * Gives a set of Qt widgets the captions, values and click handlers that forms work with. User
 * actions arrive as Qt signals, and a handler runs only when one has been set. Setters that change
 * a checked state from code hold a CodeCall around the change and end it with finish(), because
 * the Qt signal fires inside that span. CommandButton's setters all finish by recomputing the
 * accessible name from the state they have just stored.
 */
#include "platform/forms/SimpleControls.h"

#include "KRSCommonDialog/Automation.h"
#include "platform/forms/ControlsDetail.h"
#include "platform/forms/Handlers.h"
#include "platform/forms/Services.h"

namespace KRSCommonDialog::forms {

using detail::CodeCall;
using detail::invalidValue;
using detail::runHandler;
using detail::setColorInAllGroups;
using detail::withNewlines;

// --- Label ---

Label::Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Label::setCaption(std::u16string_view caption) {
    // The caption is kept as given, because the text shown has been through withNewlines and may
    // differ from it.
    m_caption = std::u16string(caption);
    setText(withNewlines(caption));
}

void Label::setUseMnemonic(bool use) {
    m_useMnemonic = use;
    // Switching mnemonics back on does not restore the buddy; it has to be set again.
    if (!use)
        setBuddy(nullptr);
}

// --- Frame ---

Frame::Frame(QWidget* parent) : QGroupBox(parent) {}

// --- CommandButton ---

CommandButton::CommandButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_click)
            runHandler(this, m_click);
    });
}

void CommandButton::setCaption(std::u16string_view caption) {
    // Must be cleared before updateAccessibleName, which reads it to choose between the tooltip
    // and an empty name.
    m_glyph = false;
    setText(toQString(caption));
    updateAccessibleName();
}

void CommandButton::setToolTipText(std::u16string_view text) {
    setToolTip(toQString(text));
    updateAccessibleName();
}

void CommandButton::setPicture(const QPixmap& picture) {
    setIcon(QIcon(picture));
    setIconSize(picture.size());
    updateAccessibleName();
}

void CommandButton::setGlyph(std::u16string_view glyph, const QFont& font) {
    setText(toQString(glyph));
    setFont(font);
    m_glyph = true;
    updateAccessibleName();
}

void CommandButton::updateAccessibleName() {
    // A picture or a glyph says nothing to a screen reader; the tooltip does.
    setAccessibleName(m_glyph || text().isEmpty() ? toolTip() : QString());
}

// --- OptionButton ---

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent) {
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        // Checking one button of a group also unchecks another, which toggles too; without this
        // test both handlers would run.
        if (checked && m_click)
            runHandler(this, m_click);
    });
}

void OptionButton::setValue(bool value) {
    if (value == isChecked())
        return;
    CodeCall call;
    if (value) {
        setChecked(true);
    } else {
        // An exclusive group refuses to uncheck its checked button.
        const bool exclusive = autoExclusive();
        // Exclusivity is lifted only for the uncheck and then put back as it was, so a button that
        // was not exclusive stays so.
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(exclusive);
    }
    call.finish();
}

// --- CheckBox ---

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::toggled, this, [this] {
        if (m_click)
            runHandler(this, m_click);
    });
}

void CheckBox::setValue(int value) {
    if (value != 0 && value != 1)
        invalidValue("CheckBox.Value");
    CodeCall call;
    setChecked(value == 1);
    call.finish();
}

// --- PictureBox ---

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setBackColor(uint32_t oleColor) {
    // Converted before anything is stored, so a conversion that throws leaves the old colour in
    // place.
    const QColor color = colorFromOle(oleColor);
    m_backColor = oleColor;
    setColorInAllGroups(*this, QPalette::Window, color);
}

void PictureBox::setBorderStyle(int style) {
    if (style != 0 && style != 1)
        invalidValue("BorderStyle");
    setFrameShape(style == 0 ? QFrame::NoFrame : QFrame::Box);
}
} // namespace KRSCommonDialog::forms
