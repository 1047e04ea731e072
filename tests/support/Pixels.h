// Reads what was painted: contrast of text against its background, as WCAG defines it.
//
//     EXPECT_GE(krstest::textContrast(box->grab().toImage()), 4.5);
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <map>

namespace krstest {

// The relative luminance of a colour (sRGB, WCAG 2).
inline double luminance(QColor c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double contrastRatio(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `area` have: the background.
inline QColor backgroundOf(const QImage& image, QRect area = {}) {
    if (area.isNull())
        area = image.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

// The contrast of the text painted in `area` of `image` against its background: the pixel that
// differs most from the background colour stands for the text (glyph cores are painted in the
// text colour itself; the edges are blended).
inline double textContrast(const QImage& image, QRect area = {}) {
    if (area.isNull())
        area = image.rect();
    const QColor background = backgroundOf(image, area);
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrastRatio(QColor(image.pixel(x, y)), background));
    return best;
}

} // namespace krstest
