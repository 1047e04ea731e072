// Opening each dialog, side by side in one run with a bare QDialog that holds the same number and
// kinds of standard widgets with the same texts and list rows, placed where the dialog places
// them. Every iteration builds the dialog, shows it modally on Qt's offscreen platform, waits for
// the first painted frame of its window and closes it; the bare twin is built, shown and closed
// the same way. The ratio of the two is what the dialog's own work costs on top of Qt's (loading
// its texts, filling its lists, the layout for the font, the names for screen readers).
#include "dialogs/datetime/FEditDateTimeText.h"
#include "dialogs/indextext/FEditFarEast.h"
#include "dialogs/indextext/FEditIndextext.h"
#include "dialogs/select/FIndextextSelect.h"
#include "dialogs/select/FItemSelect.h"
#include "dialogs/select/FMultiSelectItems.h"
#include "forms/Application.h"

#include <KRSCommonDialog/Automation.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace KRSCommonDialog;

namespace {

// Closes a top-level window once it has painted its first frame: the close is queued behind the
// paint pass, which paints the window and all its children in one go.
class CloseOnFirstPaint : public QObject {
public:
    // Installed on the application object, this sees the events of every widget before the widget
    // does. A paint event for a top-level window queues the close; paint events for children and
    // viewports pass by untouched, so a dialog is not closed on account of one of its parts.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_closing) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow()) {
                m_closing = true;
                // The zero timer fires once control is back in the event loop, which is after the
                // paint event being filtered here has been delivered. Closing directly at this
                // point would take the window away before it had painted. For a QDialog, close()
                // ends in reject(), and that makes exec() return.
                QTimer::singleShot(0, widget, [widget, this] {
                    widget->close();
                    m_closing = false;
                });
            }
        }
        // False passes the event on to its receiver. True would swallow the paint, and the frame
        // to be timed would not be drawn.
        return false;
    }

private:
    // Set from a window's first paint until its queued close has run, so that a second paint in
    // between does not queue another close. It is cleared again for the window of the next
    // iteration.
    bool m_closing = false;
};

// Twips of a form table in pixels at 96 dots per inch (the offscreen screen's), so that a bare
// twin reads like the control table of the dialog it stands beside.
QRect twips(int left, int top, int width, int height) {
    // An inch has 1440 twips, so at 96 dots per inch a pixel is 1440 / 96 = 15 twips. The integer
    // division drops fractions: a label 195 twips high becomes 13 pixels, a button 1335 wide
    // becomes 89.
    return {left / 15, top / 15, width / 15, height / 15};
}

// Builds a widget from its own arguments followed by the parent, which fits Qt's constructors that
// take the parent after the text. The parent owns the widget, so a twin's whole tree goes when its
// QDialog leaves scope, inside the timed iteration. The rectangle is in the parent's coordinates,
// not the dialog's.
template <class W, class... Args> W* place(QWidget* parent, QRect rect, Args&&... args) {
    auto* widget = new W(std::forward<Args>(args)..., parent);
    widget->setGeometry(rect);
    return widget;
}

// A flat list with column headers. The column widths are given in twips like the rectangle and
// divided by 15 here, so 800 becomes 53 pixels; the entry tables further down take their widths in
// pixels instead.
QTreeWidget* placeList(QWidget* parent, QRect rect, const QStringList& headers,
                       const std::vector<int>& widths) {
    auto* list = place<QTreeWidget>(parent, rect);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    for (size_t i = 0; i < widths.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), widths[i] / 15);
    return list;
}

// Until the first paint closes it, as the dialogs' own modal shows.
void showModally(QDialog& dialog) {
    // exec() runs an event loop of its own, and the close queued by CloseOnFirstPaint fires inside
    // it. The filter must therefore be installed before a benchmark runs, or this call would wait
    // for a user who is not there.
    benchmark::DoNotOptimize(dialog.exec());
}

// --- Date/time editor ---

void BM_FEditDateTimeText(benchmark::State& state) {
    // The form and its text are created inside the timed loop, so building and destroying them
    // counts, as it does for the twin. Each iteration also starts from the same text, whatever the
    // call does with the variable.
    for (auto _ : state) {
        datetime::FEditDateTimeText form;
        std::u16string text = u"dd.mm.yyyy hh:nn:ss";
        benchmark::DoNotOptimize(form.ShowDialog(text, 0));
    }
}

void BM_FEditDateTimeText_Bare(benchmark::State& state) {
    // Made once before the loop, so building the header texts is not part of the measured time;
    // the lists below take them as they are.
    const QStringList headers{QStringLiteral("Format"), QStringLiteral("Beispiel"),
                              QStringLiteral("Beschreibung")};
    for (auto _ : state) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Datums-/Zeitformat bearbeiten"));
        dialog.setFixedSize(twips(0, 0, 10320, 6765).size());
        auto* frame = place<QGroupBox>(&dialog, twips(60, 0, 10155, 6165));
        place<QLabel>(frame, twips(180, 270, 3615, 195), QStringLiteral("&Format"));
        place<QFrame>(frame, twips(4680, 270, 30, 225));
        place<QPlainTextEdit>(frame, twips(90, 510, 9945, 510),
                              QStringLiteral("dd.mm.yyyy hh:nn:ss"));
        place<QLabel>(frame, twips(180, 1080, 3435, 195), QStringLiteral("&Vorschau"));
        place<QLabel>(frame, twips(120, 1320, 9945, 510), QStringLiteral("24.12.2026 03:00:00"));
        // Date formats on the left, time formats on the right. The left group spans 120 to 5565
        // twips and the right one starts at 5670, which leaves a gap of 105 twips, or 7 pixels.
        for (int i = 0; i < 2; ++i) {
            const int left = i == 0 ? 120 : 5670;
            const int width = i == 0 ? 5445 : 4395;
            auto* group = place<QGroupBox>(frame, twips(left, 2070, width, 3975),
                                           i == 0 ? QStringLiteral("Datumsformate")
                                                  : QStringLiteral("Zeitformate"));
            // The list is 255 twips narrower than its group: 120 on the left and 135 on the right.
            // For the left group that gives 5445 - 255 = 5190 twips, or 346 pixels.
            auto* list =
                placeList(group, twips(120, 210, width - 255, 3165), headers,
                          i == 0 ? std::vector{800, 825, 3500} : std::vector{850, 870, 2370});
            // Passing the list to the constructor appends the row and hands its ownership to the
            // list, so the pointer need not be kept.
            for (int row = 0; row < 10; ++row)
                new QTreeWidgetItem(list, {QStringLiteral("yyyy"), QStringLiteral("2026"),
                                           QStringLiteral("Jahr, vierstellig")});
            place<QPushButton>(group, twips(150, 3450, 1335, 375), QStringLiteral("&Einfügen"));
        }
        // The three buttons start at 5910, 7320 and 8730 twips; the last one ends at 10065, inside
        // the dialog's width of 10320.
        for (int i = 0; i < 3; ++i)
            place<QPushButton>(&dialog, twips(5910 + 1410 * i, 6240, 1335, 375),
                               QStringLiteral("OK"));
        showModally(dialog);
    }
}

// --- Index text editor ---

void BM_FEditIndextext(benchmark::State& state) {
    for (auto _ : state) {
        indextext::FEditIndextext form;
        std::u16string text = u"Level @1v5.2@ m, temperature @2r3.1@ °C";
        // Two names joined by a semicolon, the same two that the twin puts into its parameter list
        // as separate rows.
        Variant names = Variant(u"Tank1.Level;Tank1.Temp");
        int32_t lcid = 1031;
        int32_t authorization = 0;
        FontPtr font;
        benchmark::DoNotOptimize(form.ShowDialog(text, names, lcid, font, authorization));
    }
}

void BM_FEditIndextext_Bare(benchmark::State& state) {
    for (auto _ : state) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Indextext bearbeiten"));
        dialog.setFixedSize(twips(0, 0, 9360, 6285).size());
        auto* outer = place<QGroupBox>(&dialog, twips(60, 0, 9135, 5685));
        place<QLabel>(outer, twips(180, 180, 3615, 195), QStringLiteral("&Indextext"));
        place<QPlainTextEdit>(outer, twips(120, 420, 8865, 510),
                              QStringLiteral("Level @1v5.2@ m, temperature @2r3.1@ °C"));
        place<QLabel>(outer, twips(180, 960, 3435, 195), QStringLiteral("&Vorschau"));
        // The finished preview is written out as a constant, so the twin pays for showing the text
        // but not for working it out from the placeholders above.
        place<QLabel>(outer, twips(120, 1200, 8865, 510),
                      QStringLiteral("Level ##### m, temperature ### °C"));
        auto* parameter =
            place<QGroupBox>(outer, twips(120, 1800, 6195, 3765), QStringLiteral("Parameter"));
        for (int left : {60, 2220})
            place<QLabel>(parameter, twips(left, 285, 1455, 195), QStringLiteral("Vorkomma"));
        // Two number fields, each with its pair of arrow buttons. The field is 375 twips wide and
        // the holder of the arrows starts right at its edge: for the first one at 1560 + 375 =
        // 1935 twips, or 129 pixels.
        for (int left : {1560, 3720}) {
            place<QPlainTextEdit>(parameter, twips(left, 240, 375, 285));
            auto* updown = place<QWidget>(parameter, twips(left + 375, 240, 285, 285));
            // The holder is 285 twips, or 19 pixels, square. These rectangles are already in
            // pixels, and the heights 9 and 10 add up to the 19 without a gap.
            place<QToolButton>(updown, QRect(0, 0, 19, 9))->setArrowType(Qt::UpArrow);
            place<QToolButton>(updown, QRect(0, 9, 19, 10))->setArrowType(Qt::DownArrow);
        }
        place<QCheckBox>(parameter, twips(4560, 240, 1575, 315), QStringLiteral("Führende Nullen"));
        for (int top : {840, 1200, 2220, 2580, 3330})
            place<QPushButton>(parameter, twips(120, top, 330, 315), QStringLiteral("^"));
        auto* list = placeList(parameter, twips(540, 840, 5535, 2055),
                               {QStringLiteral("No"), QStringLiteral("Item")}, {200, 5000});
        new QTreeWidgetItem(list, {QStringLiteral("1"), QStringLiteral("Tank1.Level")});
        new QTreeWidgetItem(list, {QStringLiteral("2"), QStringLiteral("Tank1.Temp")});
        for (QRect r : {twips(600, 3090, 2355, 195), twips(600, 600, 1815, 195)})
            place<QLabel>(parameter, r, QStringLiteral("Parameterliste"));
        place<QPlainTextEdit>(parameter, twips(540, 3330, 5535, 315));
        auto* format =
            place<QGroupBox>(outer, twips(6420, 1800, 2595, 3765), QStringLiteral("Formatierung"));
        // Ten options, one every 300 twips from 300 to 3000. The last one ends at 3195, above the
        // button at 3300.
        for (int i = 0; i < 10; ++i)
            place<QRadioButton>(format, twips(120, 300 * (i + 1), 2445, 195),
                                QStringLiteral("Dezimal"));
        place<QPushButton>(format, twips(150, 3300, 1335, 375), QStringLiteral("Einfügen"));
        for (int i = 0; i < 3; ++i)
            place<QPushButton>(&dialog, twips(4380 + 1410 * i, 5820, 1335, 375),
                               QStringLiteral("OK"));
        showModally(dialog);
    }
}

// --- East Asian index text editor ---

void BM_FEditFarEast(benchmark::State& state) {
    for (auto _ : state) {
        indextext::FEditFarEast form;
        std::u16string text = u"液位 @1v5.2@ m";
        // Left as constructed, so unlike the index text editor's benchmark this one passes no
        // parameter names.
        Variant names;
        FontPtr font;
        benchmark::DoNotOptimize(form.ShowDialog(text, names, 1041, font, 0));
    }
}

// The text box as laid out for the design font: 2 × 195 + 60 twips high.
void BM_FEditFarEast_Bare(benchmark::State& state) {
    for (auto _ : state) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Indextext bearbeiten"));
        dialog.setFixedSize(twips(0, 0, 8010, 1005).size());
        // The box takes 30 pixels and ends at 60 + 450 = 510 twips, 60 above the row of buttons at
        // 570. A change of its height has to move the buttons and the dialog's height of 1005
        // along with it.
        place<QLineEdit>(&dialog, twips(60, 60, 7815, 450), QStringLiteral("液位 @1v5.2@ m"));
        place<QPushButton>(&dialog, twips(5160, 570, 1335, 375), QStringLiteral("OK"));
        place<QPushButton>(&dialog, twips(6540, 570, 1335, 375), QStringLiteral("Abbrechen"));
        showModally(dialog);
    }
}

// --- Pickers over the sample project ---

// What a selection control shows of the sample project: a table of `rows` entries under
// `headers`, without grid and row numbers, sorted by name, the entry `current` selected.
QTableWidget* bareEntryTable(QWidget* parent, const QStringList& headers,
                             const std::vector<int>& widths, int rows, int current) {
    // The cells start out empty and are filled below. The parent owns the table, and a caller with
    // a layout adds the returned pointer to it.
    auto* table = new QTableWidget(rows, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // The row height follows the font: the height of a text line plus 4 pixels. The hidden header
    // still decides the heights of the rows, so it has to be set although it is not seen.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    // The last column takes the width that is left over, which is why callers pass widths for the
    // columns before it and leave the last one out.
    table->horizontalHeader()->setStretchLastSection(true);
    for (size_t i = 0; i < widths.size(); ++i)
        table->setColumnWidth(static_cast<int>(i), widths[i]);
    // Indexed by column, so there may be at most three headers. With two headers the third text is
    // not used.
    const QString texts[] = {QStringLiteral("Tank1.InletValve.Position"),
                             QStringLiteral("Gleitkomma 64"),
                             QStringLiteral("Reservoir 1 level in m")};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < headers.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(texts[column] + QString::number(row)));
    // Sorting is switched on after the cells are filled. Were it on before, setting a name in
    // column 0 could move its row at once, and the remaining cells of that row would land in
    // another one.
    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::AscendingOrder);
    // The row is chosen after sorting, so the number counts in sorted order, not in the order of
    // filling. Names compare as text: of 48 rows the names ending in 10 to 19 come before the one
    // ending in 2, and row 47 is the name ending in 9. A negative number selects nothing.
    if (current >= 0) {
        table->selectRow(current);
        table->scrollToItem(table->item(current, 0), QAbstractItemView::PositionAtCenter);
    }
    return table;
}

// The filter box with its count above the table, as a selection control lays them out.
QWidget* bareEntryList(QWidget* parent, QRect rect, const QStringList& headers,
                       const std::vector<int>& widths, int rows, int current) {
    // The rectangle places the whole block; within it the layout stacks the filter row and the
    // table. A caller that puts the block into a layout of its own can pass an empty rectangle,
    // since that layout then sets the geometry.
    auto* list = place<QWidget>(parent, rect);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* filter = new QLineEdit(list);
    filter->setClearButtonEnabled(true);
    filter->setPlaceholderText(QStringLiteral("Filter: Name oder Kommentar"));
    // The stretch of 1 gives the filter the spare width, and the count beside it keeps the width
    // its text needs.
    top->addWidget(filter, 1);
    // arg() replaces every occurrence of the marker, so one argument fills both places: 48 rows
    // read "48 von 48".
    top->addWidget(new QLabel(QStringLiteral("%1 von %1").arg(rows), list));
    layout->addLayout(top);
    layout->addWidget(bareEntryTable(list, headers, widths, rows, current), 1);
    return list;
}

// Three buttons 1380 twips apart, the last one moved 60 further right. From a left of 2820 they
// start at 2820, 4200 and 5640, which leaves gaps of 45 and 105 twips between buttons 1335 wide.
// The top is in twips as well.
void placeButtons(QDialog& dialog, int left, int top) {
    for (int i = 0; i < 3; ++i)
        place<QPushButton>(&dialog, twips(left + 1380 * i + (i == 2 ? 60 : 0), top, 1335, 375),
                           QStringLiteral("Abbrechen"));
}

void BM_FItemSelect(benchmark::State& state) {
    for (auto _ : state) {
        select::FItemSelect form;
        benchmark::DoNotOptimize(form.ShowDialog(u"Tank1.Level", 256));
    }
}

void BM_FItemSelect_Bare(benchmark::State& state) {
    for (auto _ : state) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Item auswählen"));
        dialog.setFixedSize(twips(0, 0, 7155, 4425).size());
        auto* frame = place<QGroupBox>(&dialog, twips(60, 0, 7035, 3855));
        // The widths 190 and 105 are pixels for the first two columns, and the comment column gets
        // the rest. Row 47 is the last of the 48, so the table also has to scroll to show its
        // selection, which is part of the time.
        bareEntryList(
            frame, twips(120, 120, 6795, 3615),
            {QStringLiteral("Name"), QStringLiteral("Datentyp"), QStringLiteral("Kommentar")},
            {190, 105}, 48, 47);
        placeButtons(dialog, 2820, 3960);
        showModally(dialog);
    }
}

void BM_FIndextextSelect(benchmark::State& state) {
    for (auto _ : state) {
        select::FIndextextSelect form;
        benchmark::DoNotOptimize(form.ShowDialog(u"", 256));
    }
}

void BM_FIndextextSelect_Bare(benchmark::State& state) {
    for (auto _ : state) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Indextext auswählen"));
        dialog.setFixedSize(twips(0, 0, 7155, 4425).size());
        auto* frame = place<QGroupBox>(&dialog, twips(60, 0, 7035, 3855));
        // Six rows and no selection, so this twin skips the selecting and scrolling that the item
        // picker's twin does.
        bareEntryList(frame, twips(120, 240, 6795, 3495),
                      {QStringLiteral("Name"), QStringLiteral("Kommentar")}, {230}, 6, -1);
        placeButtons(dialog, 2820, 3960);
        showModally(dialog);
    }
}

void BM_FMultiSelectItems(benchmark::State& state) {
    for (auto _ : state) {
        select::FMultiSelectItems form;
        // Two items are chosen from the start, matching the two rows in the twin's lower table.
        // The 46 rows in its upper table and these two add up to the 48 of the item picker's twin.
        Variant chosen = Variant(u"Tank1.Level;Pump1.Speed");
        Variant result;
        benchmark::DoNotOptimize(form.ShowDialog(chosen, result));
    }
}

// The available items above, the chosen ones below, the buttons that move them between.
void BM_FMultiSelectItems_Bare(benchmark::State& state) {
    for (auto _ : state) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Items auswählen"));
        dialog.setFixedSize(twips(0, 0, 5790, 5805).size());
        // The group box starts 2 pixels above the dialog's upper edge, so the top of its frame
        // falls outside the window.
        auto* frame = place<QGroupBox>(&dialog, twips(0, -30, 5775, 5175));
        auto* root = place<QWidget>(frame, twips(120, 120, 5535, 4935));
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(new QLabel(QStringLiteral("&Verfügbare Items:"), root));
        // The empty rectangle is replaced when the layout places the block. The stretch of 3 here
        // and of 2 for the lower row divide the spare height between the two tables as 3 to 2.
        layout->addWidget(bareEntryList(root, QRect(),
                                        {QStringLiteral("Name"), QStringLiteral("Datentyp"),
                                         QStringLiteral("Kommentar")},
                                        {155, 100}, 46, -1),
                          3);
        // Equal stretches before and after the two buttons keep them in the middle of the row.
        auto* moves = new QHBoxLayout;
        moves->addStretch(1);
        moves->addWidget(new QPushButton(QStringLiteral("Hin&zufügen \u2193"), root));
        moves->addWidget(new QPushButton(QStringLiteral("\u2191 &Entfernen"), root));
        moves->addStretch(1);
        layout->addLayout(moves);
        layout->addWidget(new QLabel(QStringLiteral("A&usgewählte Items:"), root));
        auto* chosenRow = new QHBoxLayout;
        auto* chosen =
            bareEntryTable(root, {QStringLiteral("Name"), QStringLiteral("Datentyp")}, {}, 2, -1);
        // Undoes the setting made by bareEntryTable: here the name column takes the spare width
        // and the type column stays at 100 pixels. The width list is empty for the same reason.
        chosen->horizontalHeader()->setStretchLastSection(false);
        chosen->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        chosen->setColumnWidth(1, 100);
        chosenRow->addWidget(chosen, 1);
        // The stretch below the two buttons keeps them at the top, beside the first rows of the
        // table.
        auto* order = new QVBoxLayout;
        order->addWidget(new QPushButton(QStringLiteral("Nach &oben"), root));
        order->addWidget(new QPushButton(QStringLiteral("Nach u&nten"), root));
        order->addStretch(1);
        chosenRow->addLayout(order);
        layout->addLayout(chosenRow, 2);
        placeButtons(dialog, 1530, 5250);
        showModally(dialog);
    }
}

// Each dialog with its bare twin, in the order they run.
struct DialogPair {
    // The name without prefix and suffix. main registers "BM_" + name and the same with "_Bare"
    // for the twin, and RatioReporter looks the times up under these very strings, so both places
    // have to change together.
    const char* name;
    void (*ours)(benchmark::State&);
    void (*bare)(benchmark::State&);
};

constexpr DialogPair kDialogs[] = {
    {"FEditDateTimeText", BM_FEditDateTimeText, BM_FEditDateTimeText_Bare},
    {"FEditIndextext", BM_FEditIndextext, BM_FEditIndextext_Bare},
    {"FEditFarEast", BM_FEditFarEast, BM_FEditFarEast_Bare},
    {"FItemSelect", BM_FItemSelect, BM_FItemSelect_Bare},
    {"FIndextextSelect", BM_FIndextextSelect, BM_FIndextextSelect_Bare},
    {"FMultiSelectItems", BM_FMultiSelectItems, BM_FMultiSelectItems_Bare},
};

// The highest ratio of a dialog's time to its twin's that counts as reached. It decides the
// closing note of the table and leaves the exit code of the program alone.
constexpr double kGoal = 1.5;

// The usual table, then per dialog its time, its twin's and how many times the twin's it takes;
// from the medians when the run is repeated, else from the means.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The library calls this as results come in. The base class prints its rows first, then the
    // one time per benchmark that Finalize needs is kept.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A run without iterations, such as one that ended in an error, has no time per
            // iteration to offer.
            if (run.iterations <= 0)
                continue;
            // With repetitions the library reports every single repetition and then aggregates
            // such as mean, median and standard deviation. The two checks below drop the
            // repetitions and all aggregates but the median; a run that is not repeated passes
            // both.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
                continue;
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            // The adjusted time is per iteration and in the unit of the run, so dividing by the
            // unit's multiplier brings it to seconds: 12 ms / 1000 = 0.012. The function name is
            // the same for a single run and for its median, so both land under the key that
            // Finalize looks for.
            m_seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // Runs after the last benchmark, when the times of both halves of each pair are there to be
    // divided.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-20s %10s %10s %7s\n", "dialog", "ours (ms)", "bare (ms)", "ratio");
        bool withinGoal = true;
        for (const DialogPair& pair : kDialogs) {
            const auto ours = m_seconds.find(std::string("BM_") + pair.name);
            const auto bare = m_seconds.find(std::string("BM_") + pair.name + "_Bare");
            // A filter on the command line can leave out a dialog or its twin; such a pair gets no
            // row. The test for zero keeps the division below valid.
            if (ours == m_seconds.end() || bare == m_seconds.end() || bare->second <= 0)
                continue;
            const double ratio = ours->second / bare->second;
            // One pair above the goal settles the result for the whole table. The unrounded ratio
            // is compared, so 1.504 is printed as 1.50 and still counts as missed.
            withinGoal = withinGoal && ratio <= kGoal;
            std::printf("%-20s %10.3f %10.3f %7.2f\n", pair.name, ours->second * 1e3,
                        bare->second * 1e3, ratio);
        }
        std::printf("goal: at most %.1f for every dialog%s\n", kGoal,
                    withinGoal ? "" : " (missed)");
    }

private:
    // Real time per iteration in seconds, by registered benchmark name.
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv) {
    // The components (the East Asian editor's text box, the pickers' selection controls) from
    // the build's library folder, and no registry store: German texts and the sample project.
    setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0);
    // The final 0 keeps a value that is already in the environment, so both settings can be given
    // from outside.
    setenv("KORVANA_REGISTRY", KRS_NO_REGISTRY, 0);
    // Qt picks its platform plugin when the application object is created, so the choice of the
    // offscreen one has to come first.
    forms::useOffscreenPlatform();
    forms::ensureApplication();
    // A filter on the application object reaches the windows of the forms and of the twins alike,
    // without either knowing of it. It needs the application to exist, and it must outlive the
    // benchmarks, which it does as a local of main.
    CloseOnFirstPaint closer;
    qApp->installEventFilter(&closer);
    for (const DialogPair& pair : kDialogs) {
        // Dialog and twin are registered one right after the other, so by default they also run
        // next to each other, under much the same conditions of the machine.
        benchmark::RegisterBenchmark((std::string("BM_") + pair.name).c_str(), pair.ours)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_") + pair.name + "_Bare").c_str(), pair.bare)
            ->Unit(benchmark::kMillisecond);
    }
    // Takes the library's own options out of the arguments. Whatever is left is unknown to it, and
    // the program then ends with 1 before any dialog is opened.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
