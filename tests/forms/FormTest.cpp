// Forms: modal show, Enter/Esc/close box, activation, message box, handler failures, services,
// other threads, screenshots and the show off every screen.
#include "FormsTestFixture.h"

#include "Failures.h"
#include "ScopedEnvironment.h"
#include "forms/Handlers.h"
#include "forms/Screenshot.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

using namespace KRSCommonDialog;
using krstest::child;
using krstest::entriesStartingWith;
using krstest::FormsTest;
using krstest::FTestForm;
using krstest::whenTestFormModal;

// --- Modal show ---

TEST_F(FormsTest, EnterEscAndCloseBoxEndTheModalShow) {
    // confirmed is what ShowDialog should return, cancelRan whether cmdCancel_Click should be in
    // the log. They are kept apart because the close box returns false like Cancel but runs no
    // Click of cmdCancel.
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        bool confirmed;
        bool cancelRan;
    } cases[] = {
        {"Enter in the multi-line box presses OK",
         [](QWidget& w) { QTest::keyClick(child(w, "txtText"), Qt::Key_Return); }, true, false},
        {"Enter in the list presses OK",
         [](QWidget& w) { QTest::keyClick(child(w, "lvwItems"), Qt::Key_Return); }, true, false},
        {"Esc presses Cancel",
         [](QWidget& w) { QTest::keyClick(child(w, "txtText"), Qt::Key_Escape); }, false, true},
        {"Enter on the focused Cancel button presses it",
         [](QWidget& w) {
             // In the text box and the list Enter presses OK, so cmdCancel needs the focus before
             // the key can count as its own.
             QWidget* cancel = child(w, "cmdCancel");
             cancel->setFocus();
             QTest::keyClick(cancel, Qt::Key_Return);
         },
         false, true},
        {"the close box acts as Cancel", [](QWidget& w) { w.close(); }, false, false},
    };
    for (const auto& c : cases) {
        // A new form for each case brings its own log, so a cmdCancel_Click from an earlier case
        // cannot count for this one.
        FTestForm dialog;
        std::u16string text = u"before";
        whenTestFormModal([&](QWidget& w) {
            // The caret starts at 0, so the x lands in front and "before" becomes "xbefore". Only
            // a confirmed show may hand that back through the reference; a cancelled one leaves
            // the caller's text alone.
            QTest::keyClicks(child(w, "txtText"), "x");
            c.act(w);
        });
        EXPECT_EQ(dialog.ShowDialog(text), c.confirmed) << c.name;
        EXPECT_EQ(text, c.confirmed ? u"xbefore" : u"before") << c.name;
        EXPECT_EQ(!entriesStartingWith(dialog.log, "cmdCancel_Click").empty(), c.cancelRan)
            << c.name;
        // No unload() is called here: ShowDialog has to leave the form unloaded however the show
        // ended.
        EXPECT_FALSE(dialog.isLoaded()) << c.name;
    }
}

TEST_F(FormsTest, DisabledDefaultButtonIsNotPressedByEnter) {
    // Enter must have no effect while cmdOk is disabled, so the window is still visible after the
    // key and it is close() that ends the show. Without it ShowDialog would go on waiting.
    whenTestFormModal([](QWidget& w) {
        child(w, "cmdOk")->setEnabled(false);
        QTest::keyClick(child(w, "txtText"), Qt::Key_Return);
        EXPECT_TRUE(w.isVisible());
        w.close();
    });
    std::u16string text;
    EXPECT_FALSE(form.ShowDialog(text));
}

TEST_F(FormsTest, ModalFormIsNamedAndHasAFixedDialogBorder) {
    whenTestFormModal([](QWidget& w) {
        EXPECT_EQ(w.objectName(), QStringLiteral("FTestForm"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Indextext bearbeiten"));
        EXPECT_FALSE(w.windowFlags() & Qt::WindowMinMaxButtonsHint);
        // With equal minimum and maximum sizes the user cannot resize the window.
        EXPECT_EQ(w.minimumSize(), w.maximumSize());
        EXPECT_EQ(w.font().pointSizeF(), 8.0);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // manhattanLength adds the x and y distances, so 2 leaves room for one pixel of rounding
        // in each direction.
        EXPECT_LE((w.frameGeometry().center() - screen.center()).manhattanLength(), 2)
            << "centred on the screen";
        EXPECT_EQ(QApplication::focusWidget(), child(w, "txtText"))
            << "the first control in tab order has the focus";
        w.close();
    });
    std::u16string text;
    form.ShowDialog(text);
}

// A form larger than the screen (a caller's font, a scale factor, a small screen) is centred as
// designed and then moved so that its frame starts inside the available area: the title bar
// first. One that fits is centred, or left where the window system puts it, inside the area.
class FSizedForm : public forms::Form {
public:
    // The size is in twips and is only stored here; createControls passes it on to setClientSize.
    FSizedForm(float width, float height, forms::StartUpPosition position)
        : Form("FSizedForm"), m_width(width), m_height(height) {
        setStartUpPosition(position);
    }

protected:
    void createControls() override {
        setClientSize(m_width, m_height);
        add(cmdOk, "cmdOk", nullptr, {120, 120, 1335, 375}, 0);
        setDefaultButton(cmdOk);
    }

private:
    float m_width;
    float m_height;
    // Null until createControls adds the button.
    forms::CommandButton* cmdOk = nullptr;
};

TEST_F(FormsTest, AFormLargerThanTheScreenStartsInsideTheAvailableArea) {
    // The area is in pixels but form sizes are in twips, so the screen's size is converted before
    // the cases multiply it. A multiple of it stays too large whatever the screen, while 4000
    // twips are about 267 pixels at 15 twips per pixel.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const float screenWidth = forms::twipsX(area.width());
    const float screenHeight = forms::twipsY(area.height());
    struct Case {
        const char* name;
        float width;
        float height;
        forms::StartUpPosition position;
    } const cases[] = {
        {"taller, centred", 4000, 2 * screenHeight, forms::StartUpPosition::CenterOwner},
        {"wider and taller, centred", 2 * screenWidth, 2 * screenHeight,
         forms::StartUpPosition::CenterScreen},
        {"taller, placed by the system", 4000, 1.5f * screenHeight,
         forms::StartUpPosition::WindowsDefault},
        {"fits, centred", 4000, 3000, forms::StartUpPosition::CenterOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSizedForm sized(c.width, c.height, c.position);
        krstest::whenModal("FSizedForm", [&](QWidget& w) {
            // The frame counts the title bar and the border, which geometry() would leave out.
            const QRect frame = w.frameGeometry();
            EXPECT_GE(frame.left(), area.left());
            EXPECT_GE(frame.top(), area.top()) << "the title bar is above the screen";
            // A frame larger than the area has to run over somewhere, so its right and bottom
            // edges are checked only when it fits.
            if (frame.width() <= area.width()) {
                EXPECT_LE(frame.right(), area.right());
            }
            if (frame.height() <= area.height()) {
                EXPECT_LE(frame.bottom(), area.bottom());
            }
            // A form that is too tall is moved away from its centred place, and WindowsDefault
            // leaves the place to the window system, so centring is checked for neither. One pixel
            // allows for odd and even heights.
            if (c.position != forms::StartUpPosition::WindowsDefault &&
                frame.height() <= area.height()) {
                EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
            }
            w.close();
        });
        // The form is shown with showModal directly, so the test unloads it itself before the next
        // case builds another.
        sized.showModal();
        sized.unload();
    }
}

TEST_F(FormsTest, ActivateRunsOnShowAndAfterANestedFormClosesButNotAfterAMessageBox) {
    FTestForm nested;
    form.addItemAction = [&] {
        std::u16string text;
        whenTestFormModal([](QWidget& w) { QTest::keyClick(child(w, "txtText"), Qt::Key_Escape); },
                          &form.window());
        nested.ShowDialog(text);
    };
    whenTestFormModal([&](QWidget& w) {
        EXPECT_EQ(entriesStartingWith(form.log, "Form_Activate").size(), 1u);
        // The click runs addItemAction inside the show of form and returns after nested has been
        // shown and cancelled. By then form has logged one activation for its own show and one for
        // the return from nested.
        QTest::mouseClick(child(w, "cmdAddItem"), Qt::LeftButton);
        EXPECT_EQ(entriesStartingWith(nested.log, "Form_Activate").size(), 1u);
        EXPECT_EQ(entriesStartingWith(form.log, "Form_Activate").size(), 2u)
            << "the layer re-activates the form the nested one came from";
        EXPECT_EQ(QApplication::activeWindow(), &w);

        QWidget* focus = child(w, "txtDigits");
        focus->setFocus();
        // Armed before MsgBox, which blocks. The timer fires in the box's own event loop, where
        // the box is the active modal widget, and Esc closes it.
        QTimer::singleShot(
            0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
        forms::MsgBox(u"message");
        EXPECT_EQ(entriesStartingWith(form.log, "Form_Activate").size(), 2u);
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus stays where it was";
        w.close();
    });
    std::u16string text;
    form.ShowDialog(text);
}

TEST_F(FormsTest, MessageBoxShowsTheTextWithOnlyAnOkButton) {
    showLoaded();
    form.txtText->setText(u"abcd");
    form.txtText->setFocus();
    form.txtText->setSelStart(1);
    form.txtText->setSelLength(2);
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The caller passes CR LF, and the box is expected to hold a single LF.
        EXPECT_EQ(box->text(), QStringLiteral("This format string is already in use\n"
                                              "You cannot place this format string here"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("KRSCommonDialog"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        const auto buttons = box->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(box->standardButton(buttons.front()), QMessageBox::Ok);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(forms::MsgBox(u"This format string is already in use\r\n"
                            u"You cannot place this format string here"),
              1);
    // The selection made above, "bc" in "abcd", must outlast the box, and the text box must not
    // hear of a lost focus.
    EXPECT_EQ(form.txtText->SelStart(), 1);
    EXPECT_EQ(form.txtText->SelLength(), 2);
    EXPECT_TRUE(entriesStartingWith(form.log, "txtText_LostFocus").empty());
}

TEST_F(FormsTest, HandlerFailuresReachTheCaller) {
    // From user input: the modal show ends and rethrows.
    form.addItemAction = [] { throw AutomationError(hr::CTL_E_OVERFLOW, "Overflow"); };
    // Qt's event loop does not support exceptions passing through it, so the one thrown by the
    // click has to be kept until the loop has ended and then be thrown again from ShowDialog.
    whenTestFormModal(
        [](QWidget& w) { QTest::mouseClick(child(w, "cmdAddItem"), Qt::LeftButton); });
    std::u16string text;
    const auto error = krstest::failureOf([&] { form.ShowDialog(text); });
    EXPECT_HRESULT(error.hresult(), hr::CTL_E_OVERFLOW);
    // ShowDialog was left by an exception, so the form is unloaded here before it is shown again.
    form.unload();
    // While the form is being shown: the show ends at once instead of waiting.
    form.activateAction = [] { throw AutomationError(hr::E_FAIL, "activation failed"); };
    // No timer is armed, so no step of this test would close the form if the show went on waiting
    // after the failed activation.
    EXPECT_THROW(form.ShowDialog(text), AutomationError);
    form.unload();
    form.activateAction = nullptr;
    // From code: the setter that raised the event rethrows.
    form.load();
    form.txtText->onChange([] { throw AutomationError(hr::CTL_E_TYPEMISMATCH, "Type mismatch"); });
    EXPECT_THROW(form.txtText->setText(u"x"), AutomationError);
    // Option 0 is selected when the form loads, so selecting option 1 is a real change and raises
    // Click.
    form.optKind[1]->onClick([] { throw AutomationError(hr::E_FAIL, "failed"); });
    EXPECT_THROW(form.optKind[1]->setValue(true), AutomationError);
}

TEST_F(FormsTest, AHandlerFailureOutsideEveryFormIsLoggedInTheLibrarysCategory) {
    struct Logged {
        QtMsgType type;
        std::string category;
        std::string message;
    };
    // A Qt message handler is a plain function pointer, so the lambda cannot capture and writes to
    // a static vector instead. The clear() drops what an earlier run in the same process left
    // there.
    static std::vector<Logged> logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type,
                                                                const QMessageLogContext& context,
                                                                const QString& message) {
        // The context is lent for the length of the call, so its category is copied into a string.
        // The pointer can be null, which a std::string must not be built from.
        logged.push_back({type, context.category ? context.category : "", message.toStdString()});
    });
    // A widget of no form: nobody to hand the failure to.
    QWidget lone;
    forms::detail::handlerFailed(&lone, std::make_exception_ptr(std::runtime_error("lost input")));
    // Put back before the assertions: a failing ASSERT leaves the test at once and would leave
    // this handler installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].type, QtCriticalMsg);
    EXPECT_EQ(logged[0].category, "krs.dialogs");
    EXPECT_NE(logged[0].message.find("lost input"), std::string::npos) << logged[0].message;
}

// --- Services ---

TEST_F(FormsTest, BeepGoesThroughTheReplaceableHandler) {
    forms::Beep();
    forms::Beep();
    EXPECT_EQ(beeps, 2);
}

TEST_F(FormsTest, ScreenMousePointerShowsTheHourglassAndBack) {
    forms::setScreenMousePointer(forms::kHourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt keeps override cursors on a stack. Setting the hourglass again must not push a second
    // one, or the single reset below would leave the first in place.
    forms::setScreenMousePointer(forms::kHourglass);
    forms::setScreenMousePointer(forms::kDefaultPointer);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "set twice, restored once";
    EXPECT_EQ(forms::ScreenMousePointer(), 0);
    EXPECT_THROW(forms::setScreenMousePointer(5), AutomationError);
}

TEST_F(FormsTest, DialogCallsFromAnotherThreadFailClearly) {
    HRESULT load = hr::S_OK;
    HRESULT message = hr::S_OK;
    // Each failure leaves the thread as a code in a local variable. join() comes before the
    // comparisons, so both writes are finished by then.
    std::thread([&] {
        FTestForm other;
        load = krstest::failureOf([&] { other.load(); }).hresult();
        message = krstest::failureOf([] { forms::MsgBox(u"x"); }).hresult();
    }).join();
    // Compared on this thread: a call that throws nothing leaves S_OK and fails here.
    EXPECT_HRESULT(load, hr::RPC_E_WRONG_THREAD);
    EXPECT_HRESULT(message, hr::RPC_E_WRONG_THREAD);
}

TEST_F(FormsTest, ScreenshotOfTheNextFormIsWrittenThenTheFormClosesAsCancel) {
    const krstest::TemporaryFolder folder("krs-forms-test-shot");
    const std::filesystem::path png = folder / "shot.png";
    forms::ScreenshotOnShow shot(png.string());
    std::u16string text = u"abc";
    // No timer drives this show: the screenshot object created above has to close the form, and
    // ShowDialog returns false as after Cancel.
    EXPECT_FALSE(form.ShowDialog(text));
    EXPECT_NO_THROW(shot.check());
    const QImage image(QString::fromStdString(png.string()));
    // The form's inner size is 7200 by 4800 twips, which is 480 by 320 pixels at 15 twips per
    // pixel.
    EXPECT_EQ(image.size(), QSize(480, 320));
}

TEST_F(FormsTest, NonWaitingShowOffEveryScreenIsNeverMapped) {
    form.load();
    form.Move(-10000, -10000, 15, 15);
    form.show();
    // Qt treats a widget with this attribute as shown but does not put it on the screen.
    EXPECT_TRUE(form.window().testAttribute(Qt::WA_DontShowOnScreen));
    // -10000 / 15 is -666.67, which rounds to -667; read back, -667 * 15 gives -10005, not the
    // value that was set.
    EXPECT_FLOAT_EQ(form.Left(), -10005); // -667 pixels
    EXPECT_FLOAT_EQ(form.Height(), 15);
    form.unload();
    EXPECT_FALSE(form.isLoaded());
}

} // namespace
