// The item picker over 1,000,000 items on a private PostgreSQL server through its Unix socket,
// each measurement beside the plain work it must stay near, in one run (offscreen):
//  - the whole list: from ShowDialog until all rows are in the list and painted, against psql
//    copying the same rows to /dev/null (goal: within 2x);
//  - first rows: from ShowDialog to the first painted frame of the list (goal: 100 ms);
//  - memory: what the picker holds with the million items above the same picker over an empty
//    project, measured in a process of its own (goal: 120 MB).
// Filtering and sorting use the same model as over a file (PickersBench).
#include "components/propertypages/SelectionControls.h"
#include "core/projectdb/ProjectSource.h"
#include "core/resources/MResources.h"
#include "dialogs/select/FItemSelect.h"
#include "forms/Application.h"

#include "PickerMemory.h"

#include <KRSCommonDialog/SelectionTypes.h>

#include <PostgresServer.h>
#include <ProjectDatabaseFixture.h>

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace KRSCommonDialog;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMillion = 1000000;
constexpr int kRuns = 3;
constexpr int32_t kAllItems = static_cast<int32_t>(EItemType::itAll);

double milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `work` with the picker's list once the picker shows, then closes it.
void withPicker(const std::string& uri, const std::function<void(QTableView&, QLabel&)>& work) {
    krstest::ScopedRegistry registry(krstest::projectRegistry(uri));
    select::FItemSelect form;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* view = widget->findChild<QTableView*>(QStringLiteral("lvwItems"));
            auto* count = widget->findChild<QLabel*>(QStringLiteral("lblCount"));
            if (view && count) {
                work(*view, *count);
                view->window()->close();
                return;
            }
        }
        std::abort();
    });
    form.ShowDialog(u"", kAllItems);
}

class PaintSpy : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// From ShowDialog until all `rows` are in the list and a frame is painted after that.
double wholeList(const std::string& uri, int rows) {
    const auto start = Clock::now();
    Clock::time_point end;
    withPicker(uri, [&](QTableView& view, QLabel& count) {
        PaintSpy spy;
        view.viewport()->installEventFilter(&spy);
        const auto done = [&] {
            return !count.text().contains(QChar(0x2026)) && view.model()->rowCount() == rows;
        };
        while (!done() || !spy.painted) {
            if (done() && !spy.painted)
                view.viewport()->update();
            else
                spy.painted = false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        end = Clock::now();
        view.viewport()->removeEventFilter(&spy);
    });
    return milliseconds(start, end);
}

// Ends the show once the list has been painted, and says when that was.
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

double firstRows(const std::string& uri) {
    krstest::ScopedRegistry registry(krstest::projectRegistry(uri));
    FirstPaint paint;
    qApp->installEventFilter(&paint);
    const auto start = Clock::now();
    select::FItemSelect form;
    form.ShowDialog(u"", kAllItems);
    qApp->removeEventFilter(&paint);
    return milliseconds(start, paint.painted);
}

double timed(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return milliseconds(start, Clock::now());
}

} // namespace

int main(int argc, char** argv) {
    forms::useOffscreenPlatform();
    setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0);
    forms::ensureApplication();
    resources::InitResources();
    if (argc == 4 && std::string(argv[1]) == "--held-memory")
        return krsbench::heldMemory(argv[2], argv[3]);
    if (const std::string missing = krstest::PostgresServer::missing(); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 1;
    }

    krstest::PostgresServer server;
    // Named and commented as plants name them, as in PickersBench.
    server.sql("CREATE DATABASE plant; CREATE DATABASE empty", "postgres");
    server.writeProject({}, "empty");
    server.writeProject({}, "plant");
    server.sql("INSERT INTO items SELECT format('Area%s.Unit%s.Tag%s.Value', lpad((i % 17)::text, "
               "2, '0'), lpad((i % 211)::text, 3, '0'), lpad(i::text, greatest(4, "
               "length(i::text)), '0')), "
               "(ARRAY[2, 3, 4, 5, 8, 11, 17, 18])[i % 8 + 1], "
               "(ARRAY['Measured value of the unit', 'Setpoint of the controller', "
               "'Alarm limit high', 'Motor current in A', 'Valve position feedback', "
               "'Füllstand des Behälters in m', 'Operating hours counter', "
               "'Durchfluss in m³/h'])[(i / 3) % 8 + 1] "
               "FROM generate_series(0, " +
                   std::to_string(kMillion - 1) + ") i; VACUUM ANALYZE items",
               "plant");
    // The same rows stored in name order, as a project table written in that order (or
    // clustered on its key) is: the ordered read then reads the table in its order, where the
    // other one's index leads all over the table.
    server.sql("CREATE DATABASE ordered TEMPLATE plant", "postgres");
    server.sql("CLUSTER items USING items_pkey; ANALYZE items", "ordered");
    const std::string uri = server.uri("plant");
    const std::string orderedUri = server.uri("ordered");
    const std::string copy = krstest::PostgresServer::quoted(server.psqlProgram()) + " -X -q -h " +
                             krstest::PostgresServer::quoted(server.socketFolder()) +
                             " -U krs_admin -d plant -c \"\\copy (SELECT name, data_type, "
                             "comment FROM items) TO '/dev/null'\"";

    const std::string orderedCopy = krstest::PostgresServer::quoted(server.psqlProgram()) +
                                    " -X -q -h " +
                                    krstest::PostgresServer::quoted(server.socketFolder()) +
                                    " -U krs_admin -d plant -c \"\\copy (SELECT name, data_type, "
                                    "comment FROM items ORDER BY name) TO '/dev/null'\"";
    // The reader alone, without a list: where the picker's time goes.
    const auto readerAlone = [&] {
        const auto start = Clock::now();
        const auto source = propertypages::ProjectSource::open(uri);
        const auto rows = source->readItems();
        propertypages::EntryText row;
        size_t bytes = 0;
        while (rows->next(row))
            bytes += row.name.size();
        if (bytes == 0)
            std::abort();
        return milliseconds(start, Clock::now());
    };
    std::vector<double> picker, psql, first, reader, ordered, inOrder;
    // Once each beforehand, so that both read from the server's warm cache.
    wholeList(uri, kMillion);
    timed(copy);
    for (int i = 0; i < kRuns; ++i) {
        picker.push_back(wholeList(uri, kMillion));
        psql.push_back(timed(copy));
        first.push_back(firstRows(uri));
        reader.push_back(readerAlone());
        ordered.push_back(timed(orderedCopy));
        inOrder.push_back(wholeList(orderedUri, kMillion));
    }

    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    const std::string measure =
        std::string("'") + self + "' --held-memory '" + server.uri("empty") + "' '" + uri + "'";
    long held = -1;
    if (FILE* child = popen(measure.c_str(), "r")) {
        if (std::fscanf(child, "%ld", &held) != 1)
            held = -1;
        pclose(child);
    }

    std::printf("%-40s %10s %-32s %10s %7s\n", "the picker (1,000,000 items, server)", "ms",
                "against", "ms", "ratio");
    std::printf("%-40s %10.1f %-32s %10.1f %7.2f  goal <= 2\n", "whole list", median(picker),
                "psql \\copy to /dev/null", median(psql), median(picker) / median(psql));
    std::printf("%-40s %10.1f %-32s %10.1f %7.2f  goal <= 2\n", "whole list, table in name order",
                median(inOrder), "psql \\copy to /dev/null", median(psql),
                median(inOrder) / median(psql));
    std::printf("%-40s %10.1f %-32s %10.1f %7.2f\n", "the reader alone (no list)", median(reader),
                "psql \\copy ... ORDER BY name", median(ordered), median(reader) / median(ordered));
    std::printf("%-40s %10.1f %-32s %10s %7s  goal <= 100 ms\n", "first rows painted",
                median(first), "", "", "");
    std::printf("%-40s %10.1f %-32s %10s %7s  goal <= 120 MB\n", "held memory (MB)",
                static_cast<double>(held) / (1 << 20), "above an empty picker", "", "");
    return 0;
}
