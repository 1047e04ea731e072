// The up-down control and its buddy text box.
#include "FormsTestFixture.h"

#include <QToolButton>

namespace {

using namespace KRSCommonDialog;
using krstest::child;
using krstest::entriesStartingWith;
using krstest::FormsTest;
using krstest::FTestForm;

// --- Up-down control ---

TEST_F(FormsTest, UpDownWritesDigitsIntoItsBuddyAlsoWhenTheBuddyIsDisabled) {
    showLoaded();
    auto* upDown = form.window().findChild<forms::UpDown*>(QStringLiteral("updDigits"));
    ASSERT_NE(upDown, nullptr);
    EXPECT_EQ(upDown->parentWidget(), form.fraMain);
    EXPECT_EQ(upDown->geometry(), QRect(137, 65, 19, 19)) << "at the box's right edge, square";
    auto* up = upDown->findChild<QToolButton*>(QStringLiteral("up"));
    auto* down = upDown->findChild<QToolButton*>(QStringLiteral("down"));
    forms::TextBox* buddy = form.txtDigits;
    buddy->setEnabled(false);
    form.log.clear();
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(buddy->Text(), u"2");
    QTest::mouseClick(down, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(buddy->Text(), u"") << "0 is written, and the buddy's Change empties it";
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(
        entriesStartingWith(form.log, "txtDigits_Change"),
        (std::vector<std::string>{"txtDigits_Change 1", "txtDigits_Change 2", "txtDigits_Change 1",
                                  "txtDigits_Change 0", "txtDigits_Change "}))
        << "nothing written at the lower limit";

    buddy->setEnabled(true);
    buddy->setText(u"2");
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(buddy, Qt::Key_Up);
    EXPECT_EQ(buddy->Text(), u"3") << "the arrow keys step from the typed number, up to 3";
    QTest::keyClick(buddy, Qt::Key_Down);
    EXPECT_EQ(buddy->Text(), u"2");
    EXPECT_EQ(upDown->Position(), 2);
}

} // namespace
