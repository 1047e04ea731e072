// The fixtures and helpers of the bad-input sweep of Global (GlobalSweepTest.cpp, directly;
// GlobalSweepDispatchTest.cpp, through _Global).
#pragma once

#include "DialogDriver.h"
#include "Failures.h"
#include "FakeFont.h"
#include "ItemViews.h"
#include "ScopedRegistry.h"

#include "forms/Application.h"
#include "service/GlobalIdentity.h"
#include "service/GlobalObject.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace KRSCommonDialog;
using krstest::failureOf;

namespace krstest::sweep {

constexpr size_t kTextBoxLength = 255;

// Every 32-bit boundary, with the values the enums and locale ids give a meaning.
constexpr int32_t kBoundaries[] = {std::numeric_limits<int32_t>::min(), -1, 0, 1,
                                   std::numeric_limits<int32_t>::max()};

inline std::u16string repeated(std::u16string_view piece, size_t length) {
    std::u16string out;
    out.reserve(length + piece.size());
    while (out.size() < length)
        out += piece;
    return out;
}

struct Text {
    const char* name;
    std::u16string value;
};

// Texts and names a careless or hostile caller passes.
inline const std::vector<Text>& hostileTexts() {
    static const std::vector<Text> texts = {
        {"empty", u""},
        {"32,767 characters", std::u16string(32767, u'x')},
        {"100,000 characters", std::u16string(100000, u'x')},
        {"100,000 characters of the widest placeholder", repeated(u"@1v32767.32767@", 100000)},
        {"separators and at-signs", u"A;B;@1v5@;@@;"},
        {"NUL", std::u16string(u"A\0B", 3)},
        {"unpaired surrogates", u"\xD800"
                                u"a"
                                u"\xDC00"},
        {"right-to-left marks", u"\x200F"
                                u"abc"
                                u"\x202E"
                                u"def"
                                u"\x200E"},
    };
    return texts;
}

// Short on failure: the texts run to 100,000 characters.
inline testing::AssertionResult sameText(const std::u16string& actual,
                                         const std::u16string& expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure()
           << "a text of " << actual.size() << " characters where " << expected.size()
           << " were expected, first difference at " << (at.first - actual.begin());
}

inline testing::AssertionResult sameVariant(const Variant& actual, const Variant& expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    if (actual.isString() && expected.isString())
        return sameText(actual.asString(), expected.asString());
    return testing::AssertionFailure()
           << "a " << actual.typeName() << " where a " << expected.typeName() << " was expected";
}

inline testing::AssertionResult sameArguments(std::span<const Variant> actual,
                                              std::span<const Variant> expected) {
    for (size_t i = 0; i < actual.size(); ++i)
        if (auto same = sameVariant(actual[i], expected[i]); !same)
            return same << " (argument " << i << ")";
    return testing::AssertionSuccess();
}

// Ok: OK at once. Cancel. PickThenOk: a click on the first row of the picker's list, if it has
// one, then OK when that enabled it, otherwise Cancel.
enum class Close { Ok, Cancel, PickThenOk };

// Closes the next `form` as `close` says (`list` names the picker's list). For a call that may
// fail before its dialog shows, the step is dropped at scope end when it never ran, so it cannot
// act on a later dialog.
class ClosingStep {
public:
    ClosingStep(const char* form, Close close, const char* list = nullptr) {
        forms::ensureApplication();
        m_timer = krstest::whenModal(form, [this, close, list](QWidget& w) {
            m_shown = true;
            auto* ok = krstest::child<QAbstractButton>(w, "cmdOk");
            if (close == Close::PickThenOk) {
                auto* view = krstest::child<QAbstractItemView>(w, list);
                if (view && view->model()->rowCount() > 0)
                    krstest::clickRow(*view, 0);
            }
            m_confirmed = close != Close::Cancel && ok && ok->isEnabled();
            krstest::click(m_confirmed ? ok : krstest::child(w, "cmdCancel"));
        });
    }
    ~ClosingStep() { delete m_timer.data(); }
    ClosingStep(const ClosingStep&) = delete;
    ClosingStep& operator=(const ClosingStep&) = delete;

    bool shown() const { return m_shown; }
    bool confirmed() const { return m_confirmed; }

private:
    QPointer<QTimer> m_timer;
    bool m_shown = false;
    bool m_confirmed = false;
};

// A host's own font object, with values no standard font accepts.
inline FontPtr hostFont(std::u16string name, double size) {
    return std::make_shared<krstest::FakeFont>(
        krstest::FakeFont::Values{std::move(name), size, -1, -1},
        krstest::FakeFont::Dispatch::None);
}

using krstest::StarvedFont;

class GlobalSweep : public testing::Test {
protected:
    krstest::ScopedRegistry m_registry{krstest::ScopedRegistry::lcidFile(1033)};
    Global m_global;
    FontPtr m_font = StdFont::create(u"DejaVu Sans", 9);
};

// ---- Through _Global ----

class GlobalSweepDispatch : public GlobalSweep {
protected:
    // Invokes `id` with `args`, closing `form` with `close` should it show; on failure and on
    // Cancel the arguments must be as they were, types included.
    AutomationError invoke(DispId id, std::vector<Variant>& args, const char* form, Close close,
                           Variant* result = nullptr) {
        const std::vector<Variant> before = args;
        const ClosingStep step(form, close);
        const auto error = failureOf([&] {
            const Variant r = m_object->invoke(id, dispatch::kMethod, args);
            if (result)
                *result = r;
        });
        if (error.hresult() != hr::S_OK || close == Close::Cancel) {
            EXPECT_TRUE(sameArguments(args, before));
        }
        if (error.hresult() != hr::S_OK) {
            EXPECT_FALSE(step.shown()) << "the dialog showed for a call that failed";
        }
        return error;
    }

    DispatchPtr m_object = service::createGlobalObject();
    DispatchPtr m_notAFont = std::make_shared<service::GlobalObject>();
};

} // namespace krstest::sweep
