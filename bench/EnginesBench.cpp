// The two preview engines side by side in one run: Preview against the preview algorithm as
// written down (which rescans the text for every position), and FormatDateTime against the C
// library's strftime and, when built with Qt, QDateTime::toString rendering the same pattern.
// After the usual table it prints, for each pair, how many times faster our engine is.
#include "reference/PreviewReference.h"

#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/IndexText.h>

#include <benchmark/benchmark.h>

#ifdef KRS_BENCH_WITH_QT
#include <QDateTime>
#include <QString>
#endif

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace KRSCommonDialog;

namespace {

constexpr std::size_t kLongest = 32767; // the longest text the editors hold
const DateTime kMoment{2002, 4, 7, 9, 8, 7};

std::u16string repeatTo(std::u16string_view unit) {
    std::u16string text;
    while (text.size() + unit.size() <= kLongest)
        text += unit;
    return text;
}

const std::pair<const char*, std::u16string> kWorstCases[] = {
    {"all_at", std::u16string(kLongest, u'@')},
    {"v5.2_repeated", repeatTo(u"@1v5.2@")},
    {"x_at_repeated", repeatTo(u"x@")},
    {"no_at", std::u16string(kLongest, u'x')},
};

void previewOnePass(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Preview(text, kMoment));
}

void previewAsWritten(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(krsref::Preview(text, kMoment));
}

void formatDateTime(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatDateTime(kMoment, u"dd.mm.yyyy hh:nn:ss"));
}

void formatStrftime(benchmark::State& state) {
    std::tm tm{};
    tm.tm_year = kMoment.year - 1900;
    tm.tm_mon = kMoment.month - 1;
    tm.tm_mday = kMoment.day;
    tm.tm_hour = kMoment.hour;
    tm.tm_min = kMoment.minute;
    tm.tm_sec = kMoment.second;
    for (auto _ : state) {
        char buffer[64];
        const std::size_t n = std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &tm);
        benchmark::DoNotOptimize(std::string(buffer, n));
    }
}

#ifdef KRS_BENCH_WITH_QT
void formatQDateTime(benchmark::State& state) {
    const QDateTime moment(QDate(kMoment.year, kMoment.month, kMoment.day),
                           QTime(kMoment.hour, kMoment.minute, kMoment.second));
    const QString pattern = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    for (auto _ : state)
        benchmark::DoNotOptimize(moment.toString(pattern));
}
#endif

// Collects the mean time per iteration of every benchmark and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (time of the other / time of ours; above 1 means ours is faster):\n");
        for (const auto& [name, text] : kWorstCases) {
            (void)text;
            ratio("Preview/" + std::string(name), "PreviewAsWritten/" + std::string(name),
                  "goal: at least 100");
        }
        ratio("FormatDateTime", "strftime", "");
#ifdef KRS_BENCH_WITH_QT
        ratio("FormatDateTime", "QDateTime::toString", "");
#endif
    }

private:
    void ratio(const std::string& ours, const std::string& other, const char* note) {
        const auto a = m_seconds.find(ours);
        const auto b = m_seconds.find(other);
        if (a == m_seconds.end() || b == m_seconds.end() || a->second <= 0)
            return; // filtered out of this run
        std::printf("  %-28s vs %-32s %12.1f x  %s\n", ours.c_str(), other.c_str(),
                    b->second / a->second, note);
    }

    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv) {
    for (const auto& [name, text] : kWorstCases) {
        benchmark::RegisterBenchmark(("Preview/" + std::string(name)).c_str(), previewOnePass, text)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("PreviewAsWritten/" + std::string(name)).c_str(),
                                     previewAsWritten, text)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("FormatDateTime", formatDateTime);
    benchmark::RegisterBenchmark("strftime", formatStrftime);
#ifdef KRS_BENCH_WITH_QT
    benchmark::RegisterBenchmark("QDateTime::toString", formatQDateTime);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
