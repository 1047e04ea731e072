// The krsdlg command line reader on any argument vector (the input cut at NUL bytes), and the
// ISO 8601 reader on every argument. Nothing may crash; a usage error is always one short clean
// line, and what is read is valid.
#include "CommandLine.h"
#include "Messages.h"

#include <KRSCommonDialog/DateTimeFormat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxArguments = 32;
constexpr int kCommandCount = 13;

// No byte below 0x20 and no DEL: the line can't break or steer the terminal.
bool clean(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // A first byte below the command count names a command, so that every command's options
    // are reached without guessing its name.
    if (size > 0 && data[0] < kCommandCount) {
        arguments.emplace_back(krsdlg::commandName(static_cast<krsdlg::Command>(data[0])));
        start = 1;
    }
    const auto* text = reinterpret_cast<const char*>(data);
    for (std::size_t i = start; i <= size && arguments.size() < kMaxArguments; ++i) {
        if (i == size || data[i] == 0) {
            arguments.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }

    const krsdlg::CommandLine line = krsdlg::parseCommandLine(arguments);
    switch (line.kind) {
    case krsdlg::CommandLine::Kind::Error:
        if (line.text.empty() || !clean(line.text) || line.text.size() > 2000)
            std::abort();
        break;
    case krsdlg::CommandLine::Kind::Help:
        if (line.text.empty())
            std::abort();
        break;
    case krsdlg::CommandLine::Kind::Version:
        break;
    case krsdlg::CommandLine::Kind::Run: {
        const krsdlg::Invocation& run = line.invocation;
        if ((run.moment && !run.moment->isValid()) || (run.screenshot && run.screenshot->empty()) ||
            (run.font && (run.font->face.empty() || !(run.font->points > 0))))
            std::abort();
        break;
    }
    }

    for (const std::string& argument : arguments) {
        if (!clean(krsdlg::quoted(argument)) || !clean(krsdlg::oneLine(argument)))
            std::abort();
        if (const auto moment = KRSCommonDialog::parseIsoDateTime(argument);
            moment && !moment->isValid())
            std::abort();
    }
    return 0;
}
