// The C++ side of bench/python-vs-cpp: the same work as the Python module's benchmark, through
// the public API on one thread. Reads the texts the Python side wrote (UTF-8, one a line) into
// memory first, as the Python side holds them in a list, then times
//   check   CheckIndexText over every text, each finding touched;
//   preview one Preview call of the given text (the best of several runs of many calls).
// Prints "check SECONDS FINDINGS" and "preview NANOSECONDS".
#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexText.h>
#include <KRSCommonDialog/IndexTextCheck.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace KRSCommonDialog;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: krs_bench_python_peer TEXTS PREVIEW_TEXT REPEATS PREVIEW_CALLS\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::u16string> texts;
    for (std::string line; std::getline(in, line);)
        texts.push_back(fromUtf8(line));
    const std::u16string previewText = fromUtf8(argv[2]);
    const int repeats = std::stoi(argv[3]);
    const long calls = std::stol(argv[4]);

    const IndexTextCheckContext context;
    double best = 1e300;
    long findings = 0;
    for (int r = 0; r < repeats; ++r) {
        findings = 0;
        const auto start = Clock::now();
        for (const std::u16string& text : texts)
            for (const IndexTextFinding& f : CheckIndexText(text, context))
                findings += f.end >= f.start;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("check %.6f %ld\n", best, findings);

    double bestCall = 1e300;
    std::size_t sink = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        for (long i = 0; i < calls; ++i)
            sink += Preview(previewText).size();
        bestCall = std::min(bestCall,
                            std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                                static_cast<double>(calls));
    }
    std::printf("preview %.2f\n", bestCall);
    return sink == 0 ? 1 : 0;
}
