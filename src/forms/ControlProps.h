// The properties every control of the dialog toolkit layer has (geometry in twips, help
// context id, tooltip, control-array index), and the UTF-16 conversions of its texts.
#pragma once

#include "forms/Twips.h"

#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <string>
#include <string_view>

namespace KRSCommonDialog::forms {

inline constexpr const char* kHelpContextProperty = "HelpContextID";

QString toQString(std::u16string_view text);
std::u16string fromQString(const QString& text);

// Geometry in twips and the properties every control has. `D` is the widget class.
template <class D> class ControlProps {
public:
    float Left() const { return twipsX(self().x()); }
    float Top() const { return twipsY(self().y()); }
    float Width() const { return twipsX(self().width()); }
    float Height() const { return twipsY(self().height()); }
    void setLeft(float left) { self().move(pixelsX(left), self().y()); }
    void setTop(float top) { self().move(self().x(), pixelsY(top)); }
    void setWidth(float width) { self().resize(std::max(pixelsX(width), 0), self().height()); }
    void setHeight(float height) { derived().setHeightPixels(pixelsY(height)); }
    void Move(float left, float top, float width, float height) {
        self().move(pixelsX(left), pixelsY(top));
        setWidth(width);
        setHeight(height);
    }

    // Help context id for F1; 0 hands the question to the container (Services.h).
    int HelpContextID() const { return self().property(kHelpContextProperty).toInt(); }
    void setHelpContextID(int id) { self().setProperty(kHelpContextProperty, id); }

    std::u16string ToolTipText() const { return fromQString(self().toolTip()); }
    void setToolTipText(std::u16string_view text) { self().setToolTip(toQString(text)); }

    // The member's index in its control array, -1 for a plain control.
    int Index() const {
        const QVariant index = self().property("Index");
        return index.isValid() ? index.toInt() : -1;
    }

    // Controls that have a least height (text boxes) hide this.
    void setHeightPixels(int pixels) { self().resize(self().width(), std::max(pixels, 0)); }

private:
    D& derived() { return static_cast<D&>(*this); }
    QWidget& self() { return static_cast<D&>(*this); }
    const QWidget& self() const { return static_cast<const D&>(*this); }
};
} // namespace KRSCommonDialog::forms
