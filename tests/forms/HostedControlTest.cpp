// Controls of another component hosted in a form: created by program id, reached through
// dispatch, their events routed to the form's handlers, and their failures reported clearly.
#include "forms/HostedControl.h"
#include "DialogDriver.h"
#include "Failures.h"
#include "ScopedRegistry.h"
#include "forms/Form.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace KRSCommonDialog;

namespace {

// Hosts a control created from a program id in a modal form and checks its widget and properties,
// its events, and the errors raised when it cannot be created. run() loads the form, which creates
// the control in createControls(), then keeps the test's callback and shows the form;
// Form_Activate() runs that callback during the show. The callback must end the show itself, by
// hide() or through a failing handler. The control pointer is valid only while the form is loaded,
// so tests use it inside the callback.
class FHostTest : public forms::Form {
public:
    explicit FHostTest(std::u16string progId) : Form("FHostTest"), m_progId(std::move(progId)) {}

    forms::HostedControl* ctlButton = nullptr;
    forms::CommandButton* cmdOk = nullptr;
    std::vector<int32_t> clicks;

    void run(const std::function<void()>& whileShown) {
        const Loaded loaded(*this);
        m_whileShown = whileShown;
        showModal();
    }

protected:
    void createControls() override {
        setClientSize(3000, 1500);
        add(ctlButton, "ctlButton", nullptr, {120, 120, 2000, 600}, 0);
        ctlButton->create(m_progId);
        // Registered in lower case although the component raises "Clicked": event names must match
        // regardless of case.
        ctlButton->onEvent(u"clicked", [this](std::span<Variant> args) {
            clicks.push_back(args[0].toInt32());
            // The count is recorded before the throw, so the refused second click still appears in
            // `clicks`.
            if (clicks.size() == 2)
                throw AutomationError(hr::E_FAIL, "second click refused");
        });
        add(cmdOk, "cmdOk", nullptr, {120, 900, 1335, 375}, 1);
        cmdOk->onClick([this] { hide(); });
    }
    void Form_Activate() override {
        // Emptied before the call, so a further activation during the same show does not run the
        // callback again.
        if (m_whileShown)
            std::exchange(m_whileShown, nullptr)();
    }

private:
    std::u16string m_progId;
    std::function<void()> m_whileShown;
};

class HostedControlTest : public ::testing::Test {
protected:
    krstest::ScopedRegistry registry{std::nullopt};
};

TEST_F(HostedControlTest, WidgetFillsTheControlAndAnswersDispatch) {
    FHostTest form(u"KRSFormsTest.Button");
    form.run([&] {
        ASSERT_NE(form.ctlButton->widget(), nullptr);
        EXPECT_EQ(form.ctlButton->widget()->size(), form.ctlButton->size());
        form.ctlButton->object()->putProperty(u"caption", Variant(std::u16string(u"Wählen")));
        EXPECT_EQ(form.ctlButton->object()->getProperty(u"Caption").toString(), u"Wählen");
        form.hide();
    });
    // Unloaded: the form's pointer is empty again.
    EXPECT_EQ(form.ctlButton, nullptr);
}

TEST_F(HostedControlTest, EventsReachTheFormAndTheirFailuresEndTheShow) {
    FHostTest form(u"KRSFormsTest.Button");
    const auto error = krstest::failureOf([&] {
        form.run([&] {
            auto* button = qobject_cast<QPushButton*>(form.ctlButton->widget());
            ASSERT_NE(button, nullptr);
            krstest::click(button);
            krstest::click(button);
        });
    });
    EXPECT_EQ(error.description(), "second click refused");
    EXPECT_EQ(form.clicks, (std::vector<int32_t>{1, 2}));
}

TEST_F(HostedControlTest, CreationFailuresAreClear) {
    struct Case {
        const char16_t* progId;
        HRESULT expected;
    };
    // The first class exists but offers no widget interface; the second is missing from its
    // library's class table; the third names a library that does not exist.
    for (const Case& c : {Case{u"KRSFormsTest.Plain", hr::E_NOINTERFACE},
                          Case{u"KRSFormsTest.Missing", hr::REGDB_E_CLASSNOTREG},
                          Case{u"NoSuchLibrary.Control", hr::REGDB_E_CLASSNOTREG}}) {
        FHostTest form(c.progId);
        const auto error = krstest::failureOf([&] { form.run({}); });
        EXPECT_HRESULT(error.hresult(), c.expected)
            << toUtf8(c.progId) << ": " << error.description();
        EXPECT_FALSE(form.isLoaded());
    }
}

} // namespace
