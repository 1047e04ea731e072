// Each dialog opened and closed many times in one process, as a host calls Global: OK and Cancel
// alternate, and every cycle types into the dialog's main text box. The resident memory after
// the warm-up and after the last cycle is printed, and the growth between them must stay small.
// The sanitizer build runs fewer cycles and leaves the memory figure to LeakSanitizer (its
// quarantine and shadow memory make resident memory no measure there).
#include "DialogDriver.h"
#include "ItemViews.h"
#include "ScopedRegistry.h"

#include "forms/Application.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

using namespace KRSCommonDialog;
using krstest::child;
using krstest::click;
using krstest::whenModal;

namespace {

constexpr int kWarmUpCycles = 100;
// Unused under the sanitizers, whose allocators keep freed memory.
[[maybe_unused]] constexpr long kMaxGrowthKiB = 2048;

// KRS_SOAK_CYCLES in the environment overrides the build's count (to soak longer by hand).
int cycleCount() {
    if (const char* value = std::getenv("KRS_SOAK_CYCLES"); value && std::atoi(value) > 0)
        return std::atoi(value);
    return KRS_SOAK_CYCLES;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    ADD_FAILURE() << "no VmRSS in /proc/self/status";
    return 0;
}

// Widgets a closed dialog released with deleteLater are gone before memory is read.
long settledResidentKiB() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return residentKiB();
}

struct Cycle {
    int number; // 1-based
    bool ok;    // OK on odd cycles, Cancel on even ones
};

using Step = std::function<void(QWidget& dialog, const Cycle&)>;

// Types `typed` at the end of the control `textBox` and closes with OK or Cancel.
Step typeAndClose(const char* textBox, const char* typed) {
    return [=](QWidget& w, const Cycle& cycle) {
        QWidget* box = child(w, textBox);
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, typed);
        click(child(w, cycle.ok ? "cmdOk" : "cmdCancel"));
    };
}

// Types `filter` into the picker's filter box, waits for the list `list` to show rows, and
// closes with OK after clicking the first row, or with Cancel.
Step filterPickAndClose(const char* list, const char* filter) {
    return [=](QWidget& w, const Cycle& cycle) {
        QWidget* box = child(w, "txtFilter");
        auto* view = child<QAbstractItemView>(w, list);
        ASSERT_TRUE(box && view);
        QTest::keyClicks(box, filter);
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->model()->rowCount() > 0; }, 5000))
            << "no rows in " << list << " for the filter " << filter;
        if (cycle.ok)
            krstest::clickRow(*view, 0);
        click(child(w, cycle.ok ? "cmdOk" : "cmdCancel"));
    };
}

// Opens `form` `cycleCount()` times through `open`, which calls Global and checks what it hands
// back for `cycle`; `step` works the dialog and closes it (none for a call that shows nothing).
void soak(const char* form, const Step& step, const std::function<void(const Cycle&)>& open) {
    forms::ensureApplication();
    const int cycles = cycleCount();
    long warm = 0;
    for (int i = 1; i <= cycles; ++i) {
        const Cycle cycle{i, i % 2 == 1};
        const QPointer<QTimer> pending =
            step ? whenModal(form, [&](QWidget& w) { step(w, cycle); }) : nullptr;
        try {
            open(cycle);
        } catch (const AutomationError& e) {
            delete pending.data();
            ADD_FAILURE() << form << " failed in cycle " << i << ": " << e.description();
            return;
        }
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << form << " failed in cycle " << i;
            return;
        }
        if (i == kWarmUpCycles)
            warm = settledResidentKiB();
    }
    const long last = settledResidentKiB();
    if (cycles < kWarmUpCycles) {
        std::printf("[soak] %s: %d cycles, VmRSS %ld KiB after the last\n", form, cycles, last);
        return;
    }
    std::printf("[soak] %s: VmRSS %ld KiB after cycle %d, %ld KiB after cycle %d (%+ld KiB)\n",
                form, warm, kWarmUpCycles, last, cycles, last - warm);
#ifndef KRS_SOAK_UNDER_SANITIZER
    EXPECT_LE(last - warm, kMaxGrowthKiB)
        << form << " grew by " << last - warm << " KiB between cycle " << kWarmUpCycles
        << " and cycle " << cycles;
#endif
}

} // namespace

TEST(Soak, FEditIndextext) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;
    const FontPtr font = StdFont::create(u"DejaVu Sans", 9);
    soak("FEditIndextext", typeAndClose("txtEditIndextext", " @2v3@"), [&](const Cycle& cycle) {
        std::u16string text = u"Level @1v5.2@";
        Variant names(u"Tank1.Level;Tank2.Level");
        FontPtr passed = font;
        const bool confirmed = global.EditIndextext(text, names, 1031, passed, 0);
        EXPECT_EQ(confirmed, cycle.ok);
        EXPECT_EQ(toUtf8(text), cycle.ok ? "Level @1v5.2@ @2v3@" : "Level @1v5.2@");
        EXPECT_EQ(names, Variant(u"Tank1.Level;Tank2.Level"));
        EXPECT_EQ(passed, font);
    });
}

TEST(Soak, FEditDateTimeText) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1031));
    Global global;
    soak("FEditDateTimeText", typeAndClose("txtDateTimeText", " hh:nn"), [&](const Cycle& cycle) {
        std::u16string text = u"dd.mm.yyyy";
        const bool confirmed = global.EditDateTimeText(text, 0);
        EXPECT_EQ(confirmed, cycle.ok);
        EXPECT_EQ(toUtf8(text), cycle.ok ? "dd.mm.yyyy hh:nn" : "dd.mm.yyyy");
    });
}

TEST(Soak, FEditFarEast) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;
    const FontPtr font = StdFont::create(u"WenQuanYi Micro Hei", 12);
    // The hosted Unicode text box is the editor's one text control.
    soak("FEditFarEast", typeAndClose("KRTextBox", " abc"), [&](const Cycle& cycle) {
        std::u16string text = u"\x6E29\x5EA6 @1v3@";
        Variant names(u"Tank1.Temp");
        FontPtr passed = font;
        const bool confirmed = global.EditIndextext(text, names, 1041, passed, 0);
        EXPECT_EQ(confirmed, cycle.ok);
        EXPECT_EQ(text, cycle.ok ? u"\x6E29\x5EA6 @1v3@ abc" : u"\x6E29\x5EA6 @1v3@");
        EXPECT_EQ(names, Variant(u"Tank1.Temp"));
        EXPECT_EQ(passed, font);
    });
}

TEST(Soak, FItemSelect) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;
    soak("FItemSelect", filterPickAndClose("lvwItems", "Tank1"), [&](const Cycle& cycle) {
        std::u16string item = u"Tank1.Level";
        EItemType type = EItemType::itAll;
        const std::u16string chosen = global.SelectItem(item, type);
        EXPECT_EQ(chosen.empty(), !cycle.ok) << toUtf8(chosen);
        EXPECT_EQ(type, EItemType::itAll);
    });
}

TEST(Soak, FIndextextSelect) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;
    soak("FIndextextSelect", filterPickAndClose("lvwIndextexts", "a"), [&](const Cycle& cycle) {
        std::u16string text;
        EIndexTextType type = EIndexTextType::ittText;
        const std::u16string chosen = global.SelectIndextext(text, type);
        EXPECT_EQ(chosen.empty(), !cycle.ok) << toUtf8(chosen);
        EXPECT_EQ(text, u"");
        EXPECT_EQ(type, EIndexTextType::ittText);
    });
}

TEST(Soak, FMultiSelectItems) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;
    soak("FMultiSelectItems", filterPickAndClose("lvwAvailable", "Pump"), [&](const Cycle& cycle) {
        Variant initItems(u"Tank1.Level");
        Variant choosedItems(u"before");
        EXPECT_EQ(global.MultiSelectItem(initItems, choosedItems), cycle.ok);
        EXPECT_EQ(initItems, Variant(u"Tank1.Level"));
        if (!cycle.ok) {
            EXPECT_EQ(choosedItems, Variant(u"before"));
        }
    });
}

// The silent query loads its form off-screen and unloads it at once, a thousand times alike.
TEST(Soak, KRCDLGetSilentItemDataType) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;
    soak("FItemSelect (silent query)", nullptr, [&](const Cycle& cycle) {
        std::u16string item = cycle.ok ? u"Tank1.Level" : u"No.Such.Item";
        EXPECT_EQ(global.KRCDLGetSilentItemDataType(item), cycle.ok ? 5 : 0);
    });
}
