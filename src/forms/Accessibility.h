// What the forms layer tells assistive technology beyond Qt's own events.
#pragma once

class QObject;
class QString;
class QWidget;

namespace KRSCommonDialog::forms {

class UpDown;

// The property of a text box that points at the up-down stepping it.
inline constexpr const char* kUpDownProperty = "krsUpDown";
// The up-down stepping the text box `box`, or nullptr.
UpDown* upDownOf(const QObject* box);

// Once per application: watches for the accessibility bridge to come up, and exposes the
// layer's compound controls (a text box with an up-down) with the roles their users expect.
void setUpAccessibility();

// Tells assistive technology that `window` is the active window and which control has the
// focus, as the window system's activation of a dialog does.
void announceActivation(QWidget* window);

// What a screen reader says for a spin button with nothing in it, in the dialog language
// ("leer" / "empty").
QString emptyValueText();

// Has a screen reader speak `message` now, once, as a status beside the control `near` (a live
// region's change). Nothing happens while no assistive technology listens.
void announce(QWidget* near, const QString& message);

} // namespace KRSCommonDialog::forms
