// The item picker side by side with 100 and with 100,000 items: from ShowDialog to the first
// painted frame of its list (offscreen), and one keystroke in the filter box over 100,000 items.
// run-bench prints the ratio of the two openings.
#include "Application.h"
#include "propertypages/SelectionControls.h"
#include "resources/MResources.h"
#include "select/FItemSelect.h"

#include <ProjectDatabaseFixture.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

using namespace KRSCommonDialog;

namespace {

// A project of `count` items named as plants name them: area, unit, tag, value.
const krstest::ProjectDatabaseFixture& project(int count) {
    static std::map<int, std::unique_ptr<krstest::ProjectDatabaseFixture>> projects;
    auto& slot = projects[count];
    if (!slot) {
        static constexpr int kTypes[] = {2, 3, 4, 5, 8, 11, 17, 18};
        krstest::FixtureProject plant;
        plant.items.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Area%02d.Unit%03d.Tag%04d.Value", i % 17, i % 211, i);
            plant.items.push_back({fromUtf8(name), kTypes[i % 8], u"Measured value of the unit"});
        }
        slot = std::make_unique<krstest::ProjectDatabaseFixture>(plant);
    }
    return *slot;
}

// Ends the show once the list has been painted, and reports when that was.
class FirstPaint : public QObject {
public:
    std::chrono::steady_clock::time_point painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == QLatin1String("lvwItems") && !m_seen) {
            m_seen = true;
            auto* window = static_cast<QWidget*>(watched)->window();
            QTimer::singleShot(0, window, [this, window] {
                painted = std::chrono::steady_clock::now();
                window->close();
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

void BM_OpenItemPicker(benchmark::State& state) {
    const auto& fixture = project(static_cast<int>(state.range(0)));
    krstest::ScopedRegistry registry(krstest::projectRegistry(fixture.file()));
    for (auto _ : state) {
        FirstPaint paint;
        qApp->installEventFilter(&paint);
        const auto start = std::chrono::steady_clock::now();
        select::FItemSelect form;
        benchmark::DoNotOptimize(form.ShowDialog(u"", 256));
        qApp->removeEventFilter(&paint);
        state.SetIterationTime(std::chrono::duration<double>(paint.painted - start).count());
    }
}
BENCHMARK(BM_OpenItemPicker)->Arg(100)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// How long the list takes to hold all 100,000 items, the event loop running meanwhile.
void BM_FillWholeList(benchmark::State& state) {
    const auto& fixture = project(static_cast<int>(state.range(0)));
    krstest::ScopedRegistry registry(krstest::projectRegistry(fixture.file()));
    for (auto _ : state) {
        propertypages::KRItems items;
        QWidget host;
        host.resize(450, 240);
        items.widget(&host)->resize(450, 240);
        host.show();
        std::array<Variant, 3> args{Variant(u"Item"), Variant(int32_t{256}), Variant(u"")};
        items.invoke(propertypages::kri::InitSelection, dispatch::kMethod, args);
        while (items.loader().loading())
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(items.model().rowCount());
    }
}
BENCHMARK(BM_FillWholeList)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state) {
    const auto& fixture = project(static_cast<int>(state.range(0)));
    krstest::ScopedRegistry registry(krstest::projectRegistry(fixture.file()));
    propertypages::KRItems items;
    QWidget host;
    host.resize(450, 240);
    items.widget(&host)->resize(450, 240);
    std::array<Variant, 3> args{Variant(u"Item"), Variant(int32_t{256}), Variant(u"")};
    items.invoke(propertypages::kri::InitSelection, dispatch::kMethod, args);
    host.show();
    while (items.loader().loading())
        QCoreApplication::processEvents();
    QLineEdit* filter = items.list()->filterBox();
    for (auto _ : state) {
        state.PauseTiming();
        filter->setText(QStringLiteral("Unit00"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        // "Unit007" keeps a tenth of the rows that "Unit00" shows.
        QTest::keyClick(filter, Qt::Key_7);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FilterKeystroke)
    ->Arg(100000)
    ->Repetitions(9)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    forms::useOffscreenPlatform();
    setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0);
    forms::ensureApplication();
    resources::InitResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
