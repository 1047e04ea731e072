// The fixture of the forms layer's tests: the test form (TestForm.h) with its beeps and help
// requests recorded, and a watchdog that closes a modal window a failed step leaves open.
#pragma once

#include "DialogDriver.h"
#include "TestForm.h"

#include "KRSCommonDialog/Automation.h"
#include "forms/Application.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace krstest {

namespace forms = KRSCommonDialog::forms;

// Runs `step` in the test form once it is shown modally (in a nested one: not in `opener`).
inline void whenTestFormModal(std::function<void(QWidget&)> step, const QWidget* opener = nullptr) {
    whenModal(QStringLiteral("FTestForm"), std::move(step), opener);
}

// The entries of `log` that start with `prefix`, in order.
inline std::vector<std::string> entriesStartingWith(const std::vector<std::string>& log,
                                                    const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : log)
        if (entry.rfind(prefix, 0) == 0)
            found.push_back(entry);
    return found;
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        forms::ensureApplication();
        // A failing step must not leave a modal loop waiting for ever.
        m_watchdog.setInterval(10000);
        QObject::connect(&m_watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "watchdog closed a modal window";
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_watchdog.start();
        m_oldBeep = forms::setBeepHandler([this] { ++beeps; });
        m_oldHelp = forms::setHelpHandler([this](const std::u16string& file, int32_t id) {
            helpCalls.emplace_back(KRSCommonDialog::toUtf8(file), id);
        });
    }
    void TearDown() override {
        forms::setBeepHandler(m_oldBeep);
        forms::setHelpHandler(m_oldHelp);
    }

    // The form loaded and shown without waiting, active, for tests that need no modal loop.
    void showLoaded() {
        form.load();
        form.show();
        QApplication::processEvents();
    }

    FTestForm form;
    int beeps = 0;
    std::vector<std::pair<std::string, int32_t>> helpCalls;

private:
    QTimer m_watchdog;
    forms::BeepHandler m_oldBeep;
    forms::HelpHandler m_oldHelp;
};

} // namespace krstest
