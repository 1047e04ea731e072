/*
 * Converts control texts between UTF-16 and QString and builds the palettes that colour controls.
 * The palette builders work on copies, and only setPaletteIfChanged hands a result to a widget;
 * setColorInAllGroups goes through it too. Rejected property values leave as an AutomationError
 * thrown by invalidValue.
 */
#include "forms/Controls.h"

#include "KRSCommonDialog/Automation.h"
#include "forms/ControlsDetail.h"
#include "forms/Services.h"

#include <QApplication>

namespace KRSCommonDialog::forms {

QString toQString(std::u16string_view text) {
    // The length is passed along, so the view needs no terminating null and embedded nulls
    // survive.
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

std::u16string fromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

namespace detail {

QString withNewlines(std::u16string_view text) {
    QString s = toQString(text);
    // Pairs go first: replacing lone "\r" before them would turn "a\r\nb" into "a\n\nb".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QPalette withColorInAllGroups(QPalette palette, QPalette::ColorRole role, const QColor& color) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
    return palette;
}

QPalette withBackColor(QPalette palette, uint32_t oleColor) {
    palette = withColorInAllGroups(std::move(palette), QPalette::Base, colorFromOle(oleColor));
    // A system background comes with the text colour of the same palette entry, so that the
    // text stays readable under every palette (light text on a dark button face).
    QPalette::ColorRole text = QPalette::NoRole;
    // Any other colour leaves the text colour as it was. For a button face the system's ButtonText
    // is stored under Text, the role drawn on Base.
    if (oleColor == kWindowBackground)
        text = QPalette::Text;
    else if (oleColor == kButtonFace)
        text = QPalette::ButtonText;
    if (text != QPalette::NoRole) {
        const QPalette system = QApplication::palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Text, system.color(group, text));
    }
    return palette;
}

void setColorInAllGroups(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
    setPaletteIfChanged(widget, withColorInAllGroups(widget.palette(), role, color));
}

void setPaletteIfChanged(QWidget& widget, const QPalette& palette) {
    const QPalette& current = widget.palette();
    // Equal colours are not enough: the resolve mask records which roles were set explicitly and
    // which are inherited from the parent or application.
    if (palette == current && palette.resolveMask() == current.resolveMask())
        return;
    widget.setPalette(palette);
}

void invalidValue(const char* what) {
    throw AutomationError(hr::E_INVALIDARG, std::string("Invalid property value: ") + what);
}

} // namespace detail

} // namespace KRSCommonDialog::forms
