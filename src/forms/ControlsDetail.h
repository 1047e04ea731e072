// Helpers shared by the controls' implementations; not for forms.
#pragma once

#include <QPalette>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string_view>

namespace KRSCommonDialog::forms::detail {

// `text` with every line break ("\r\n", "\r" or "\n") as "\n".
QString withNewlines(std::u16string_view text);
// `palette` with `role` set to `color` in the active, inactive and disabled groups.
QPalette withColorInAllGroups(QPalette palette, QPalette::ColorRole role, const QColor& color);
// `palette` with the background (Base) of the OLE colour `oleColor` in every group; a system
// colour (window background, button face) brings the text colour of its palette entry along.
QPalette withBackColor(QPalette palette, uint32_t oleColor);
// Sets `role` to `color` in the active, inactive and disabled groups of the widget's palette.
void setColorInAllGroups(QWidget& widget, QPalette::ColorRole role, const QColor& color);
// Gives the widget `palette` unless it has it already (the same colours, set the same way):
// each change is sent to the widget and all its children and repolishes them.
void setPaletteIfChanged(QWidget& widget, const QPalette& palette);
// Throws AutomationError(hr::E_INVALIDARG) naming the property.
[[noreturn]] void invalidValue(const char* what);

} // namespace KRSCommonDialog::forms::detail
