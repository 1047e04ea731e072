/*
 * Each conversion reads the primary screen's logical DPI afresh and caches nothing. Pixels come
 * from a rounded division and twips from a plain multiplication.
 */
#include "forms/Twips.h"

#include "core/automation/Rounding.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace KRSCommonDialog::forms {

int roundHalfEven(float value) {
    return static_cast<int>(automation::roundHalfEven(value));
}

int twipsToPixels(float twips, float twipsPerPixel) {
    return roundHalfEven(twips / twipsPerPixel);
}

namespace {
float twipsPerPixel(bool horizontal) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 15.0f;
    const float dpi = static_cast<float>(horizontal ? screen->logicalDotsPerInchX()
                                                    : screen->logicalDotsPerInchY());
    // A DPI of 0 takes the fallback, as dividing by it would give no usable scale. At 120 DPI the
    // result is 12, so 1935 twips are 161.25 and pixelsX returns 161.
    return dpi > 0.0f ? 1440.0f / dpi : 15.0f;
}
} // namespace

float twipsPerPixelX() {
    return twipsPerPixel(true);
}
float twipsPerPixelY() {
    return twipsPerPixel(false);
}

int pixelsX(float twips) {
    return twipsToPixels(twips, twipsPerPixelX());
}
int pixelsY(float twips) {
    return twipsToPixels(twips, twipsPerPixelY());
}
float twipsX(int pixels) {
    return static_cast<float>(pixels) * twipsPerPixelX();
}
float twipsY(int pixels) {
    return static_cast<float>(pixels) * twipsPerPixelY();
}

} // namespace KRSCommonDialog::forms
