// The engines side by side in one run, each against the algorithm or tool doing the same work:
// Preview against the quadratic reference algorithm (which rescans the text for every position)
// and against a plain copy of a text without placeholders; FormatDateTime against the C
// library's strftime and, when built with Qt, QDateTime::toString rendering the same pattern;
// GetResString against a plain hash map lookup; the checker against Preview on the same texts;
// the search for "@" that every reader of index texts makes, with SSE2 against
// std::u16string_view::find, on the texts users write and on the longest ones.
// After the usual table it prints each pair's ratio and its goal.
#include "core/indextext/PlaceholderSyntax.h"
#include "core/resources/MResources.h"
#include "reference/PreviewReference.h"

#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/IndexText.h>
#include <KRSCommonDialog/IndexTextCheck.h>

#include <benchmark/benchmark.h>

#ifdef KRS_BENCH_WITH_QT
#include <QDateTime>
#include <QString>
#endif

#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace KRSCommonDialog;

namespace {

constexpr std::size_t kLongest = 32767; // the longest text the editors hold
// A fixed moment, so every run formats the same value. All parts but the year have one digit, so
// two-digit patterns have to pad them with a zero.
const DateTime kMoment{2002, 4, 7, 9, 8, 7};

// Appends whole units as long as the result stays within kLongest, so no placeholder is cut in
// half. The 7 characters of "@1v5.2@" fit 4681 times and fill the 32767 exactly; "x@" ends at
// 32766. The unit must not be empty, or the loop would not end.
std::u16string repeatTo(std::u16string_view unit) {
    std::u16string text;
    while (text.size() + unit.size() <= kLongest)
        text += unit;
    return text;
}

// The names become parts of the benchmark names. kSearchCases and main pick entries 2 and 3 by
// index, so a new case belongs at the end.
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

// Takes the same text and moment as previewOnePass, so the ratio of the two shows the difference
// between the algorithms.
void previewReference(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(krsref::Preview(text, kMoment));
}

// Typical index texts: about 60 characters, two placeholders, a finding in every other one.
std::vector<std::u16string> typicalTexts() {
    const std::u16string words[] = {u"Level ", u"Tank ", u"Pressure ", u"Motor ",
                                    u"Valve ", u"Flow ", u"Pump ",     u"\u00B0C "};
    const std::u16string good[] = {u"@1v5.2@",       u"@2d3@",      u"@1h@",
                                   u"@iValveState@", u"@2gValves@", u"@add.mm.yyyy@"};
    const std::u16string bad[] = {u"@1k@", u"@@", u"@v5@", u"@0d@", u"@1h4.2@", u"@5v@"};
    std::vector<std::u16string> texts;
    // Everything is derived from i, without random numbers, so each run measures the same 1000
    // texts.
    for (std::size_t i = 0; i < 1000; ++i) {
        std::u16string text;
        // Adding the current length to the index varies the words within a text. For i = 0 the
        // lengths 0, 6, 11 and 17 pick "Level ", "Pump ", "Motor " and "Tank ", and the loop stops
        // at 49 characters.
        while (text.size() < 44)
            text += words[(i * 7 + text.size()) % 8];
        // Even texts get two good placeholders, odd ones a good and a bad one. Text 0 ends in
        // "@1v5.2@ @2d3@", text 1 in "@2d3@ @1k@". Halving i for the second choice lets it step
        // through its list one by one, although only every other text uses that list.
        text += good[i % 6] + u" " + (i % 2 ? bad[i / 2 % 6] : good[(i / 2 + 1) % 6]);
        texts.push_back(std::move(text));
    }
    return texts;
}

// Built once at program start, so making the texts is not timed. It has to stand before
// kSearchCases, which copies it.
const std::vector<std::u16string> kTypicalTexts = typicalTexts();

// The editor's context: a parameter list and the project's names.
IndexTextCheckContext checkContext() {
    IndexTextCheckContext context;
    context.parameterCount = 3;
    // The two lookups know just the names that the good placeholders "@iValveState@" and
    // "@2gValves@" use. A change to those texts needs the same change here, or they would no
    // longer count as good.
    context.indexTextExists = [](std::u16string_view n) { return n == u"ValveState"; };
    context.indexGroupExists = [](std::u16string_view n) { return n == u"Valves"; };
    return context;
}

void checkText(benchmark::State& state, const std::u16string& text) {
    // Made before the loop, so the time is that of the check alone.
    const IndexTextCheckContext context = checkContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckIndexText(text, context));
}

// One iteration covers all 1000 texts, so the reported time is for the whole set. checkTypical
// goes through the same set, which keeps their ratio meaningful.
void previewTypical(benchmark::State& state) {
    for (auto _ : state)
        for (const std::u16string& text : kTypicalTexts)
            benchmark::DoNotOptimize(Preview(text, kMoment));
}

void checkTypical(benchmark::State& state) {
    const IndexTextCheckContext context = checkContext();
    for (auto _ : state)
        for (const std::u16string& text : kTypicalTexts)
            benchmark::DoNotOptimize(CheckIndexText(text, context));
}

// Texts as users write them: 10 to 200 characters, one to three placeholders spread over them.
std::vector<std::u16string> userTexts() {
    const std::u16string_view filler = u"Tank pressure of the second pump in hall ";
    const std::u16string_view placeholders[] = {u"@1v5.2@", u"@2d3@", u"@iValveState@"};
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < 1000; ++i) {
        // The remainder is taken before the 10 is added, so lengths run from 10 to 200. Since 37
        // and 191 share no factor, 191 texts in a row go through every length once.
        const std::size_t length = 10 + i * 37 % 191;
        const std::size_t count = 1 + i % 3;
        std::u16string text;
        for (std::size_t k = 0; k < count; ++k) {
            const std::u16string_view placeholder = placeholders[(i + k) % 3];
            const std::size_t gap =
                length / count > placeholder.size() ? length / count - placeholder.size() : 0;
            for (std::size_t c = 0; c < gap; ++c)
                text += filler[(i + c) % filler.size()];
            text += placeholder;
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

// The longest text with a few placeholders, far apart.
std::u16string longFewPlaceholders() {
    std::u16string text(kLongest, u'x');
    // Seven characters replace seven, so the text stays at the full length.
    for (const std::size_t at : {std::size_t{100}, std::size_t{8000}, std::size_t{20000}})
        text.replace(at, 7, u"@1v5.2@");
    return text;
}

using FindAt = std::size_t (*)(std::u16string_view, std::size_t);

// Every "@" of the texts, found one after the other as the scanner of placeholders does.
std::size_t countAt(const std::vector<std::u16string>& texts, FindAt find) {
    // After a hit the search goes on one character further. If the last character is an "@", the
    // start equals the size of the text, so a finder has to accept that position and return npos.
    // The count gives the benchmark a result that depends on every search.
    std::size_t count = 0;
    for (const std::u16string& text : texts)
        for (std::size_t at = find(text, 0); at != std::u16string_view::npos;
             at = find(text, at + 1))
            ++count;
    return count;
}

// Copies from kTypicalTexts and kWorstCases, which must stay above it, since globals of one file
// are initialized in the order they are written. The last two cases are opposites: one search
// through the whole text without a hit, and a hit at every second character.
const std::pair<const char*, std::vector<std::u16string>> kSearchCases[] = {
    {"user", userTexts()},
    {"typical", kTypicalTexts},
    {"longest_few", {longFewPlaceholders()}},
    {"no_at", {kWorstCases[3].second}},
    {"x_at_repeated", {kWorstCases[2].second}},
};

// Both finders come in as function pointers, so each search pays for the same kind of call and the
// difference is the search itself.
void searchTexts(benchmark::State& state, const std::vector<std::u16string>& texts, FindAt find) {
    for (auto _ : state)
        benchmark::DoNotOptimize(countAt(texts, find));
}

void previewTexts(benchmark::State& state, const std::vector<std::u16string>& texts) {
    for (auto _ : state)
        for (const std::u16string& text : texts)
            benchmark::DoNotOptimize(Preview(text, kMoment));
}

// What a preview of a text without placeholders can at best be: a copy of it.
void copyText(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::u16string(text));
}

void formatDateTime(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatDateTime(kMoment, u"dd.mm.yyyy hh:nn:ss"));
}

void formatStrftime(benchmark::State& state) {
    // The C library counts years from 1900 and months from 0, so 2002 becomes 102 and April
    // becomes 3. The weekday and the day of the year stay zero, which does no harm as the pattern
    // does not use them.
    std::tm tm{};
    tm.tm_year = kMoment.year - 1900;
    tm.tm_mon = kMoment.month - 1;
    tm.tm_mday = kMoment.day;
    tm.tm_hour = kMoment.hour;
    tm.tm_min = kMoment.minute;
    tm.tm_sec = kMoment.second;
    for (auto _ : state) {
        // The result, such as "07.04.2002 09:08:07", has 19 characters and fits with room to
        // spare; strftime returns 0 if it does not. The string is built inside the loop so that
        // this side, too, produces a string.
        char buffer[64];
        const std::size_t n = std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &tm);
        benchmark::DoNotOptimize(std::string(buffer, n));
    }
}

constexpr int32_t kLookedUpId = 603; // "&Datumsformate"

void getResString(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(resources::GetResString(kLookedUpId));
}

// The same texts in a hash map by number, looked up and copied out as GetResString does.
void hashMapLookup(benchmark::State& state) {
    // Filled before the timing starts. Numbers without a text are recognized by an answer
    // beginning with "Resource " and are left out.
    std::unordered_map<int32_t, std::u16string> table;
    for (int32_t id = 0; id <= 700; ++id) {
        std::u16string text = resources::GetResString(id);
        if (!text.starts_with(u"Resource "))
            table.emplace(id, std::move(text));
    }
    // The iterator is used as it comes, so kLookedUpId has to be one of the numbers entered above:
    // from 0 to 700 and with a text of its own.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::u16string(table.find(kLookedUpId)->second));
}

#ifdef KRS_BENCH_WITH_QT
void formatQDateTime(benchmark::State& state) {
    const QDateTime moment(QDate(kMoment.year, kMoment.month, kMoment.day),
                           QTime(kMoment.hour, kMoment.minute, kMoment.second));
    // Qt writes months as MM and minutes as mm, where the pattern given to FormatDateTime has mm
    // and nn.
    const QString pattern = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    for (auto _ : state)
        benchmark::DoNotOptimize(moment.toString(pattern));
}
#endif

// Collects the mean time per iteration of every benchmark and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // On a terminal the table is printed in colour; sent to a file or a pipe it stays plain, free
    // of colour codes.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the ratios use the medians, else the single run.
        for (const Run& run : runs) {
            // The accumulated time is in seconds whatever unit a benchmark prints, so times of
            // different units can be divided by each other. Once a median is stored, a single run
            // under the same name no longer replaces it.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 &&
                !m_medians.contains(run.run_name.str()))
                m_seconds[run.run_name.str()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            // The run name carries no "_median" ending, so the median overwrites the value its own
            // repetitions left under that key.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians.insert(run.run_name.str());
                m_seconds[run.run_name.str()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The names used here have to match those registered in main letter for letter. A pair with a
    // name that was not run is left out without a message.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nAgainst the reference algorithm (times faster; above 1 means ours is "
                    "faster):\n");
        for (const auto& [name, text] : kWorstCases) {
            (void)text;
            faster("Preview/" + std::string(name), "PreviewReference/" + std::string(name),
                   "goal: at least 100");
        }
        std::printf("\nAgainst a baseline doing the same work (our time / its time):\n");
        timesOf("Preview/no_at", "Copy/no_at", "goal: at most 3");
        timesOf("FormatDateTime", "strftime", "goal: at most 1");
#ifdef KRS_BENCH_WITH_QT
        timesOf("FormatDateTime", "QDateTime::toString", "");
#endif
        timesOf("GetResString", "HashMapLookup", "");
        std::printf("\nThe search for \"@\": std::u16string_view::find against SSE2 (times "
                    "faster; above 1 means SSE2 is faster), and the portable search's share of "
                    "a preview of the same texts:\n");
        for (const auto& [name, texts] : kSearchCases) {
            (void)texts;
            faster("FindAt/sse2/" + std::string(name), "FindAt/find/" + std::string(name), "");
            // Here the ratio is a share: 0.25 would mean that searching with the portable finder
            // takes a quarter as long as the whole preview of these texts.
            timesOf("FindAt/find/" + std::string(name), "Preview/texts/" + std::string(name), "");
        }
        std::printf("\nThe checker against the preview of the same texts (our time / its time):\n");
        timesOf("Check/typical", "Preview/typical", "goal: at most 2");
        for (const auto& [name, text] : kWorstCases) {
            (void)text;
            timesOf("Check/" + std::string(name), "Preview/" + std::string(name),
                    "goal: at most 2");
        }
    }

private:
    void faster(const std::string& ours, const std::string& other, const char* goal) {
        print(ours, other, false, goal);
    }
    void timesOf(const std::string& ours, const std::string& other, const char* goal) {
        print(ours, other, true, goal);
    }
    void print(const std::string& ours, const std::string& other, bool oursOverOther,
               const char* goal) {
        const auto a = m_seconds.find(ours);
        const auto b = m_seconds.find(other);
        if (a == m_seconds.end() || b == m_seconds.end() || a->second <= 0 || b->second <= 0)
            return; // filtered out of this run
        // The two directions are reciprocal. With 2 µs for ours and 10 µs for the other, faster()
        // prints 5.00 and timesOf() prints 0.20, so a goal of "at least" goes with the first and
        // "at most" with the second.
        const double ratio = oursOverOther ? a->second / b->second : b->second / a->second;
        std::printf("  %-28s vs %-32s %10.2f x  %s\n", ours.c_str(), other.c_str(), ratio, goal);
    }

    // Real seconds per iteration by run name: the median where there is one, else a single run.
    std::map<std::string, double> m_seconds;
    // Names whose entry in m_seconds is already a median.
    std::set<std::string> m_medians;
};

} // namespace

int main(int argc, char** argv) {
    // Preview and reference are registered in pairs for each text, so they run close together. The
    // text is handed on to the function as its argument after the state.
    for (const auto& [name, text] : kWorstCases) {
        benchmark::RegisterBenchmark(("Preview/" + std::string(name)).c_str(), previewOnePass, text)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("PreviewReference/" + std::string(name)).c_str(),
                                     previewReference, text)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const auto& [name, text] : kWorstCases)
        benchmark::RegisterBenchmark(("Check/" + std::string(name)).c_str(), checkText, text)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Preview/typical", previewTypical)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Check/typical", checkTypical)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Copy/no_at", copyText, kWorstCases[3].second)
        ->Unit(benchmark::kMicrosecond);
    // Without a unit these are printed in nanoseconds, which suits such short calls; the ratios do
    // not depend on it.
    benchmark::RegisterBenchmark("FormatDateTime", formatDateTime);
    benchmark::RegisterBenchmark("strftime", formatStrftime);
#ifdef KRS_BENCH_WITH_QT
    benchmark::RegisterBenchmark("QDateTime::toString", formatQDateTime);
#endif
    // The previews of the search texts are registered beside the searches so that Finalize can set
    // one against the other. Without SSE2 the first of the three is missing, and its line drops
    // out of the summary.
    for (const auto& [name, texts] : kSearchCases) {
#if defined(__SSE2__)
        benchmark::RegisterBenchmark(("FindAt/sse2/" + std::string(name)).c_str(), searchTexts,
                                     texts, &indextext::findAtSse2)
            ->Unit(benchmark::kMicrosecond);
#endif
        benchmark::RegisterBenchmark(("FindAt/find/" + std::string(name)).c_str(), searchTexts,
                                     texts, &indextext::findAtPortable)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Preview/texts/" + std::string(name)).c_str(), previewTexts,
                                     texts)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("GetResString", getResString);
    benchmark::RegisterBenchmark("HashMapLookup", hashMapLookup);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
