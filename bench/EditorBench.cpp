// Opening the index text editor, side by side in one run with a bare QDialog that holds the same
// number and kinds of widgets: each iteration shows the dialog on Qt's offscreen platform, waits
// for its first painted frame and closes it. The editor's own work (loading its texts, filling
// the list, the preview, the layout for the font) is what the ratio shows.
#include "indextext/FEditIndextext.h"
#include "platform/forms/Application.h"

#include <KRSCommonDialog/Automation.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace KRSCommonDialog;

namespace {

// Closes a top-level window once it has painted its first frame.
class CloseOnFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow() && !m_closing) {
                m_closing = true;
                QTimer::singleShot(0, widget, [widget, this] {
                    widget->close();
                    m_closing = false;
                });
            }
        }
        return false;
    }

private:
    bool m_closing = false;
};

void BM_FEditIndextext(benchmark::State& state) {
    for (auto _ : state) {
        indextext::FEditIndextext form;
        std::u16string text = u"Level @1v5.2@ m, temperature @2r3.1@ °C";
        Variant names = Variant(u"Tank1.Level;Tank1.Temp");
        int32_t lcid = 1031;
        int32_t authorization = 0;
        FontPtr font;
        benchmark::DoNotOptimize(form.ShowDialog(text, names, lcid, font, authorization));
    }
}

// The editor's widgets by kind and count, placed where the editor places them.
void BM_BareQDialog(benchmark::State& state) {
    for (auto _ : state) {
        QDialog dialog;
        dialog.resize(624, 420);
        auto* outer = new QGroupBox(&dialog);
        outer->setGeometry(4, 0, 609, 381);
        auto* parameter = new QGroupBox(QStringLiteral("Parameter"), outer);
        parameter->setGeometry(8, 122, 413, 251);
        auto* format = new QGroupBox(QStringLiteral("Formatierung"), outer);
        format->setGeometry(428, 122, 173, 251);
        for (QRect r : {QRect(12, 12, 241, 13), QRect(12, 66, 229, 13), QRect(8, 82, 591, 34)})
            (new QLabel(QStringLiteral("Label"), outer))->setGeometry(r);
        for (int i = 0; i < 4; ++i)
            (new QLabel(QStringLiteral("Label"), parameter))->setGeometry(4 + 100 * i, 40, 97, 13);
        auto* text = new QPlainTextEdit(QStringLiteral("Level @1v5.2@ m"), outer);
        text->setGeometry(8, 28, 591, 34);
        for (QRect r : {QRect(104, 16, 25, 19), QRect(248, 16, 25, 19), QRect(36, 222, 369, 21)})
            (new QPlainTextEdit(parameter))->setGeometry(r);
        (new QCheckBox(QStringLiteral("Führende Nullen"), parameter))
            ->setGeometry(304, 16, 105, 21);
        for (int i = 0; i < 5; ++i)
            (new QPushButton(parameter))->setGeometry(8, 56 + 24 * i, 22, 21);
        auto* list = new QTreeWidget(parameter);
        list->setGeometry(36, 56, 369, 137);
        list->setHeaderLabels({QStringLiteral("No"), QStringLiteral("Item")});
        for (int i = 0; i < 2; ++i) {
            auto* updown = new QWidget(parameter);
            updown->setGeometry(129 + 144 * i, 16, 19, 19);
            (new QToolButton(updown))->setGeometry(0, 0, 19, 9);
            (new QToolButton(updown))->setGeometry(0, 9, 19, 10);
        }
        for (int i = 0; i < 10; ++i)
            (new QRadioButton(QStringLiteral("Option"), format))
                ->setGeometry(8, 20 * (i + 1), 163, 13);
        (new QPushButton(QStringLiteral("Einfügen"), format))->setGeometry(10, 220, 89, 25);
        for (int i = 0; i < 3; ++i)
            (new QPushButton(QStringLiteral("OK"), &dialog))
                ->setGeometry(292 + 94 * i, 389, 89, 25);
        benchmark::DoNotOptimize(dialog.exec());
    }
}

BENCHMARK(BM_FEditIndextext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQDialog)->Unit(benchmark::kMillisecond);

// The usual table, then how many times the bare dialog's time the editor takes.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_mean[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ours = m_mean.find("BM_FEditIndextext");
        const auto bare = m_mean.find("BM_BareQDialog");
        if (ours != m_mean.end() && bare != m_mean.end() && bare->second > 0)
            std::printf("\nFEditIndextext / bare QDialog: %.2f (goal: at most 1.5)\n",
                        ours->second / bare->second);
    }

private:
    std::map<std::string, double> m_mean;
};

} // namespace

int main(int argc, char** argv) {
    forms::useOffscreenPlatform();
    forms::ensureApplication();
    CloseOnFirstPaint closer;
    qApp->installEventFilter(&closer);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
