// Twips and pixels: rounding, control geometry, text extents in a form's font.
#include "FormsTestFixture.h"

namespace {

using namespace KRSCommonDialog;
using krstest::child;
using krstest::entriesStartingWith;
using krstest::FormsTest;
using krstest::FTestForm;

// --- Twips ---

TEST(Twips, RoundsHalfToEven) {
    // A value exactly between two whole numbers goes to the even one: 2.5 gives 2 and 3.5 gives 4.
    // The halves used here are exact in a float, so they are true ties.
    struct Case {
        const char* name;
        float value;
        int expected;
    } cases[] = {
        {"half up to even", 2.5f, 2},
        {"half down to even", 3.5f, 4},
        {"half of one", 0.5f, 0},
        {"negative half", -1.5f, -2},
        {"negative half to even", -2.5f, -2},
        {"below half", 2.49f, 2},
        {"above half", 2.51f, 3},
        {"whole", 7.0f, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::roundHalfEven(c.value), c.expected) << c.name;
}

TEST(Twips, ConvertsAtFifteenTwipsPerPixel) {
    // Divides by 15 and then rounds half to even: 1935 / 15 = 129, 37.5 / 15 = 2.5 gives 2, and
    // -10000 / 15 = -666.67 gives -667.
    struct Case {
        const char* name;
        float twips;
        int pixels;
    } cases[] = {
        {"up-down x of the integral digits", 1935, 129},
        {"up-down x of the fractional digits", 4095, 273},
        {"one and a half pixels", 22.5f, 2},
        {"two and a half pixels", 37.5f, 2},
        {"three and a half pixels", 52.5f, 4},
        {"off every screen", -10000, -667},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::twipsToPixels(c.twips, 15.0f), c.pixels) << c.name;
}

TEST_F(FormsTest, ControlGeometryRoundTripsInTwipsAt96Dpi) {
    form.load();
    // The numbers below hold at 15 twips per pixel only, so the test stops here on any other
    // scale.
    ASSERT_FLOAT_EQ(forms::twipsPerPixelX(), 15.0f);
    ASSERT_FLOAT_EQ(forms::twipsPerPixelY(), 15.0f);
    forms::PictureBox* box = form.pctMarker;
    // A control sits on whole pixels, so what is read back is the rounded pixel count times 15:
    // 52.5 twips are 3.5 pixels, become 4 and read as 60, while 7 twips round to 0.
    struct Case {
        const char* name;
        float set;
        float readBack;
    } cases[] = {
        {"whole pixels", 225, 225},        {"1.5 px rounds to 2", 22.5f, 30},
        {"2.5 px rounds to 2", 37.5f, 30}, {"3.5 px rounds to 4", 52.5f, 60},
        {"less than half a pixel", 7, 0},
    };
    for (const auto& c : cases) {
        box->Move(c.set, c.set, c.set, c.set);
        EXPECT_FLOAT_EQ(box->Left(), c.readBack) << c.name;
        EXPECT_FLOAT_EQ(box->Top(), c.readBack) << c.name;
        EXPECT_FLOAT_EQ(box->Width(), c.readBack) << c.name;
        EXPECT_FLOAT_EQ(box->Height(), c.readBack) << c.name;
    }
    // The form's own size still reads as designed, since moving a control does not touch it.
    EXPECT_FLOAT_EQ(form.ScaleWidth(), 7200);
    EXPECT_FLOAT_EQ(form.ScaleHeight(), 4800);
}

TEST_F(FormsTest, TextBoxReportsItsLeastHeightForOneLine) {
    form.load();
    forms::TextBox* box = form.txtText;
    // A height of 0 is raised to what one line needs, which makes the least height readable.
    box->setHeight(0);
    const float least = box->Height();
    EXPECT_GT(least, 0);
    EXPECT_FLOAT_EQ(least, forms::twipsY(box->minimumHeightPixels()));
    // Two least heights less 60 twips. 60 twips are 4 whole pixels at 96 dpi, so the value reads
    // back without rounding.
    box->setHeight(2 * least - 60);
    EXPECT_FLOAT_EQ(box->Height(), 2 * least - 60);
    QFont big = box->font();
    big.setPointSizeF(16);
    box->setFont(big);
    box->setHeight(0);
    EXPECT_GT(box->Height(), least) << "a larger font needs a taller box";
}

TEST_F(FormsTest, TextExtentInTheFormsFont) {
    form.load();
    const float one = form.TextWidth(u"M");
    EXPECT_GT(one, 0);
    // The tolerance of 15 twips is one pixel at 96 dpi, since the width of two letters may be
    // rounded differently from twice one letter.
    EXPECT_NEAR(form.TextWidth(u"MM"), 2 * one, 15);
    // The widest line decides the width of a text with breaks, while its height grows with the
    // number of lines.
    EXPECT_FLOAT_EQ(form.TextWidth(u"MM\r\nM"), form.TextWidth(u"MM"));
    EXPECT_FLOAT_EQ(form.TextHeight(u"a\r\nb"), 2 * form.TextHeight(u"M"));
    QFont big = form.Font();
    big.setPointSizeF(16);
    form.setFont(big);
    EXPECT_GT(form.TextWidth(u"M"), one);
}

} // namespace
