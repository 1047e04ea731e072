// Twips (1440 per inch) and pixels. Forms and controls take and report their geometry in
// twips; the conversion uses the screen's twips per pixel (1440 / logical DPI, 15 at 96 DPI),
// in single precision, rounding to the nearest pixel with halves to even.
//
//     int x = forms::pixelsX(1935);   // 129 at 15 twips per pixel
//     float w = forms::twipsX(19);    // 285
#pragma once

namespace KRSCommonDialog::forms {

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -1.5 -> -2), whatever the floating-point rounding mode is.
int roundHalfEven(float value);

// twips / twipsPerPixel, rounded half to even. Pure; used by the screen conversions below.
int twipsToPixels(float twips, float twipsPerPixel);

// Twips per pixel of the primary screen, horizontally and vertically (15 at 96 DPI). Needs the
// Qt application (Application.h); 15 when there is no screen.
float twipsPerPixelX();
float twipsPerPixelY();

int pixelsX(float twips);
int pixelsY(float twips);
float twipsX(int pixels);
float twipsY(int pixels);

} // namespace KRSCommonDialog::forms
