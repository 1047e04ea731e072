// The item picker over large projects, each measurement side by side with the plain work it
// must stay near, in one run (offscreen):
//  - opening: from ShowDialog to the first painted frame, 100 against 100,000 and 1,000,000
//    items;
//  - the whole list: from ShowDialog until all 1,000,000 rows are in the list and painted,
//    against the sqlite3 shell reading the same rows;
//  - memory: what the picker holds with 1,000,000 items above the same picker over an empty
//    project (measured in a process of its own);
//  - the filter: one edit of the filter box (typed with QTest, or pasted) until the list has
//    settled and painted, against a bare case-insensitive scan of the same names and comments;
//  - sorting: a click on a column header until the list has painted, against std::stable_sort of
//    the same keys.
#include "components/propertypages/SelectionControls.h"
#include "core/resources/MResources.h"
#include "dialogs/select/FItemSelect.h"
#include "forms/Application.h"

#include "PickerMemory.h"

#include <KRSCommonDialog/SelectionTypes.h>

#include <ProjectDatabaseFixture.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace KRSCommonDialog;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMillion = 1000000;
constexpr int32_t kAllItems = static_cast<int32_t>(EItemType::itAll);

// A project of `count` items named as plants name them (area, unit, tag, value), with comments
// of a few kinds, some of them with characters beyond ASCII.
const krstest::ProjectDatabaseFixture& project(int count) {
    static std::map<int, std::unique_ptr<krstest::ProjectDatabaseFixture>> projects;
    auto& slot = projects[count];
    if (!slot) {
        static constexpr int kTypes[] = {2, 3, 4, 5, 8, 11, 17, 18};
        static constexpr const char16_t* kComments[] = {
            u"Measured value of the unit", u"Setpoint of the controller",
            u"Alarm limit high",           u"Motor current in A",
            u"Valve position feedback",    u"Füllstand des Behälters in m",
            u"Operating hours counter",    u"Durchfluss in m³/h",
        };
        krstest::FixtureProject plant;
        plant.items.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Area%02d.Unit%03d.Tag%04d.Value", i % 17, i % 211, i);
            plant.items.push_back({fromUtf8(name), kTypes[i % 8], kComments[(i / 3) % 8]});
        }
        slot = std::make_unique<krstest::ProjectDatabaseFixture>(plant);
    }
    return *slot;
}

// The names and comments of a project in name order, as a bare program would hold them.
struct Texts {
    std::vector<QString> names;
    std::vector<QString> comments;
    std::vector<int32_t> types;
};

const Texts& texts(int count) {
    static std::map<int, Texts> cache;
    Texts& t = cache[count];
    if (t.names.empty()) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(project(count).file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, data_type, comment FROM items ORDER BY name", -1,
                           &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            t.names.push_back(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
            t.types.push_back(sqlite3_column_int(statement, 1));
            t.comments.push_back(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    return t;
}

// The item picker, open: runs `work` inside its modal loop, then closes it. The control comes
// from the component library that the picker loads, so the picker is seen as the user sees it:
// its filter box, its count and its list.
struct Picker {
    QTableView* view = nullptr;
    QLineEdit* filter = nullptr;
    QLabel* count = nullptr;
    bool painted = false;

    // Lets the event loop run until the list is filled, shows `rows` rows (-1: any) and has
    // painted a frame after that.
    void settle(int rows = -1) {
        const auto give_up = Clock::now() + std::chrono::seconds(120);
        const auto done = [&] {
            return !count->text().contains(QChar(0x2026)) &&
                   (rows < 0 || view->model()->rowCount() == rows);
        };
        painted = false;
        while (!done() || !painted) {
            if (done() && !painted)
                view->viewport()->update();
            else
                painted = false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (Clock::now() > give_up) {
                std::fprintf(stderr, "the list did not settle at %d rows: %d, \"%s\"\n", rows,
                             view->model()->rowCount(), qPrintable(count->text()));
                std::abort();
            }
        }
    }
};

class PaintSpy : public QObject {
public:
    explicit PaintSpy(Picker& picker) : m_picker(picker) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_picker.painted = true;
        return false;
    }

private:
    Picker& m_picker;
};

void withPicker(int count, const std::function<void(Picker&)>& work) {
    const auto& fixture = project(count);
    krstest::ScopedRegistry registry(krstest::projectRegistry(fixture.file()));
    select::FItemSelect form;
    QTimer::singleShot(0, [&] {
        Picker picker;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* view = widget->findChild<QTableView*>(QStringLiteral("lvwItems"))) {
                picker.view = view;
                picker.filter = widget->findChild<QLineEdit*>(QStringLiteral("txtFilter"));
                picker.count = widget->findChild<QLabel*>(QStringLiteral("lblCount"));
                break;
            }
        }
        if (!picker.view || !picker.filter || !picker.count)
            std::abort();
        PaintSpy spy(picker);
        picker.view->viewport()->installEventFilter(&spy);
        work(picker);
        picker.view->viewport()->removeEventFilter(&spy);
        picker.view->window()->close();
    });
    benchmark::DoNotOptimize(form.ShowDialog(u"", kAllItems));
}

// Ends the show once the list has been painted, and reports when that was.
class FirstPaint : public QObject {
public:
    Clock::time_point painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == QLatin1String("lvwItems") && !m_seen) {
            m_seen = true;
            auto* window = static_cast<QWidget*>(watched)->window();
            QTimer::singleShot(0, window, [this, window] {
                painted = Clock::now();
                window->close();
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_OpenItemPicker(benchmark::State& state) {
    const auto& fixture = project(static_cast<int>(state.range(0)));
    krstest::ScopedRegistry registry(krstest::projectRegistry(fixture.file()));
    for (auto _ : state) {
        FirstPaint paint;
        qApp->installEventFilter(&paint);
        const auto start = Clock::now();
        select::FItemSelect form;
        benchmark::DoNotOptimize(form.ShowDialog(u"", kAllItems));
        qApp->removeEventFilter(&paint);
        state.SetIterationTime(seconds(start, paint.painted));
    }
}
BENCHMARK(BM_OpenItemPicker)
    ->Arg(100)
    ->Arg(100000)
    ->Arg(kMillion)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From ShowDialog until every row is in the list and painted.
void BM_WholeList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    project(count);
    for (auto _ : state) {
        const auto start = Clock::now();
        Clock::time_point end;
        withPicker(count, [&](Picker& picker) {
            picker.settle(count);
            end = Clock::now();
        });
        state.SetIterationTime(seconds(start, end));
    }
}
BENCHMARK(BM_WholeList)
    ->Arg(kMillion)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SqliteShell(benchmark::State& state) {
    const std::string command = "sqlite3 '" +
                                project(static_cast<int>(state.range(0))).file().string() +
                                "' 'SELECT name, data_type, comment FROM items ORDER BY name' "
                                ">/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the sqlite3 shell failed (is it installed?)");
}
BENCHMARK(BM_SqliteShell)->Arg(kMillion)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HeldMemory(benchmark::State& state) {
    const std::string full = project(static_cast<int>(state.range(0))).file().string();
    const std::string empty = project(0).file().string();
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        std::abort();
    for (auto _ : state) {
        const std::string command =
            std::string("'") + self + "' --held-memory '" + empty + "' '" + full + "'";
        FILE* child = popen(command.c_str(), "r");
        long bytes = 0;
        if (!child || std::fscanf(child, "%ld", &bytes) != 1)
            state.SkipWithError("the measuring process failed");
        if (child)
            pclose(child);
        state.counters["held_MB"] = static_cast<double>(bytes) / (1 << 20);
    }
}
BENCHMARK(BM_HeldMemory)->Arg(kMillion)->Iterations(1)->Unit(benchmark::kMillisecond);

// One edit of the filter box: from `from` (applied before the clock starts) to `to`, typed as
// one key when it adds or removes one character, else pasted.
struct Edit {
    const char* name;
    const char* from;
    const char* to;
};
constexpr Edit kEdits[] = {
    {"first_char", "", "9"},   // a first character: three quarters of the names hold it
    {"narrowing", "9", "91"},  // a second one: looks only at the rows the first kept
    {"rare", "", "Tag99999."}, // pasted: one row holds it
    {"backspace", "9", ""},    // back to the whole list
};

// The rows that hold `text` in the name or the comment, ignoring case.
int rowsHolding(const QString& text) {
    const Texts& t = texts(kMillion);
    int rows = 0;
    for (size_t i = 0; i < t.names.size(); ++i)
        rows += t.names[i].contains(text, Qt::CaseInsensitive) ||
                t.comments[i].contains(text, Qt::CaseInsensitive);
    return rows;
}

void filterEdit(benchmark::State& state, Edit edit) {
    const QString from = QString::fromUtf8(edit.from);
    const QString to = QString::fromUtf8(edit.to);
    const int fromRows = rowsHolding(from);
    const int toRows = rowsHolding(to);
    withPicker(kMillion, [&](Picker& picker) {
        picker.settle(kMillion);
        QLineEdit* filter = picker.filter;
        for (auto _ : state) {
            state.PauseTiming();
            filter->setText(from);
            picker.settle(fromRows);
            state.ResumeTiming();
            if (to.size() == from.size() + 1 && to.startsWith(from))
                QTest::keyClick(filter, to.back().toLatin1());
            else if (to.size() + 1 == from.size() && from.startsWith(to))
                QTest::keyClick(filter, Qt::Key_Backspace);
            else
                filter->setText(to);
            picker.settle(toRows);
        }
        state.counters["rows"] = toRows;
    });
}

// The same names and comments, held as QStrings, searched as Qt searches ignoring case.
void bareScan(benchmark::State& state, Edit edit) {
    const Texts& t = texts(kMillion);
    // Backspace ends with the whole list: its scan is the one that the shorter text needs.
    const QString needle = QString::fromUtf8(*edit.to ? edit.to : edit.from);
    for (auto _ : state) {
        size_t matches = 0;
        for (size_t i = 0; i < t.names.size(); ++i)
            matches += t.names[i].contains(needle, Qt::CaseInsensitive) ||
                       t.comments[i].contains(needle, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(matches);
    }
}

// A click on a column header, until the list has painted (sorted by name before the clock
// starts).
void sortColumn(benchmark::State& state, int column, Qt::SortOrder order) {
    withPicker(kMillion, [&](Picker& picker) {
        picker.settle(kMillion);
        QTableView* view = picker.view;
        for (auto _ : state) {
            state.PauseTiming();
            view->sortByColumn(0, Qt::AscendingOrder);
            picker.settle(kMillion);
            state.ResumeTiming();
            view->sortByColumn(column, order);
            picker.settle(kMillion);
        }
    });
}

int compareText(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded : QString::compare(a, b, Qt::CaseSensitive);
}

// std::stable_sort of the same keys, held in name order.
void stableSortKeys(benchmark::State& state, int column, Qt::SortOrder order) {
    const Texts& t = texts(kMillion);
    const bool ascending = order == Qt::AscendingOrder;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> names = t.names;
        std::vector<QString> comments = t.comments;
        std::vector<int32_t> types = t.types;
        state.ResumeTiming();
        switch (column) {
        case 0:
            std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
                return ascending ? a < b : b < a;
            });
            break;
        case 1:
            std::stable_sort(types.begin(), types.end(),
                             [&](int32_t a, int32_t b) { return ascending ? a < b : b < a; });
            break;
        default:
            std::stable_sort(comments.begin(), comments.end(),
                             [&](const QString& a, const QString& b) {
                                 const int c = compareText(a, b);
                                 return ascending ? c < 0 : c > 0;
                             });
            break;
        }
    }
}

constexpr struct {
    const char* name;
    int column;
    Qt::SortOrder order;
} kSorts[] = {
    {"name_descending", 0, Qt::DescendingOrder},
    {"type", 1, Qt::AscendingOrder},
    {"comment", 2, Qt::AscendingOrder},
};

// Collects the time per iteration of every benchmark and prints the pairs at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations <= 0 || run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
                continue; // the median comes with the aggregates
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // The name without the run's settings ("/iterations:5", "/manual_time").
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            m_seconds[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (const auto held = run.counters.find("held_MB"); held != run.counters.end())
                m_heldMb = held->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %10s %-34s %10s %7s  %s\n", "ours", "ms", "against", "ms", "ratio",
                    "goal");
        pair("BM_OpenItemPicker/1000000", "BM_OpenItemPicker/100", "");
        pair("BM_WholeList/1000000", "BM_SqliteShell/1000000", "<= 2");
        for (const Edit& edit : kEdits)
            pair(std::string("Filter/") + edit.name, std::string("BareScan/") + edit.name, "<= 3");
        for (const auto& sort : kSorts)
            pair(std::string("Sort/") + sort.name, std::string("StableSort/") + sort.name, "<= 2");
        if (m_heldMb >= 0)
            std::printf(
                "\nheld with 1,000,000 items above an empty picker: %.0f MB (goal: <= 120)\n",
                m_heldMb);
    }

private:
    void pair(const std::string& ours, const std::string& other, const char* goal) {
        const auto a = m_seconds.find(ours);
        const auto b = m_seconds.find(other);
        if (a == m_seconds.end() || b == m_seconds.end() || b->second <= 0)
            return; // filtered out of this run
        std::printf("%-34s %10.1f %-34s %10.1f %7.2f  %s\n", ours.c_str(), a->second * 1e3,
                    other.c_str(), b->second * 1e3, a->second / b->second, goal);
    }

    std::map<std::string, double> m_seconds;
    double m_heldMb = -1;
};

} // namespace

int main(int argc, char** argv) {
    forms::useOffscreenPlatform();
    setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0);
    forms::ensureApplication();
    resources::InitResources();
    if (argc == 4 && std::string(argv[1]) == "--held-memory")
        return krsbench::heldMemory(argv[2], argv[3]);
    for (const Edit& edit : kEdits) {
        benchmark::RegisterBenchmark((std::string("Filter/") + edit.name).c_str(), filterEdit, edit)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BareScan/") + edit.name).c_str(), bareScan, edit)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& sort : kSorts) {
        benchmark::RegisterBenchmark((std::string("Sort/") + sort.name).c_str(), sortColumn,
                                     sort.column, sort.order)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("StableSort/") + sort.name).c_str(),
                                     stableSortKeys, sort.column, sort.order)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
