// FormatDateTime and FormatPreview on any pattern and moment, in both dialog languages, and the
// ISO reader of the command line on any text. Nothing may crash; a few invariants are checked:
// the output's length, quoted text, minutes after an hour, and the preview against the renderer
// on the escaped text.
#include "FuzzCommon.h"

#include "core/resources/MResources.h"

#include <KRSCommonDialog/DateTimeFormat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Registry files that select German and English, written once per process.
std::string g_registry[2];

void selectLanguage(bool english) {
    if ((KRSCommonDialog::resources::languageOffset() != 0) == english)
        return;
    setenv("KORVANA_REGISTRY", g_registry[english].c_str(), 1);
    KRSCommonDialog::resources::InitResources();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* lcids[2] = {"00000407", "00000409"};
    for (int i = 0; i < 2; ++i) {
        std::string path =
            (std::filesystem::temp_directory_path() / "krs-fuzz-registry-XXXXXX").string();
        const int fd = mkstemp(path.data());
        if (fd < 0)
            std::abort();
        const std::string text = std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\"
                                             "Korvana\\4.0]\r\n\"LCID\"=dword:") +
                                 lcids[i] + "\r\n";
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        close(fd);
        g_registry[i] = path;
    }
    std::atexit([] {
        for (const std::string& path : g_registry)
            unlink(path.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    selectLanguage(size > 0 && (data[0] & 1));
    const KRSCommonDialog::DateTime moment = krsfuzz::momentFrom(data, size);
    const std::u16string pattern = krsfuzz::utf16From(data, size);
    using KRSCommonDialog::FormatDateTime;
    const std::u16string rendered = FormatDateTime(moment, pattern);
    const std::u16string preview = KRSCommonDialog::FormatPreview(pattern, moment);
    // No unit renders more than 2.5 characters per character it consumes ("d" gives "31",
    // "dddd" at most "Donnerstag"), so the output stays proportional to the pattern.
    if (!pattern.empty() &&
        (rendered.size() > 3 * pattern.size() || preview.size() > 3 * pattern.size()))
        std::abort();

    std::u16string unquoted; // the pattern without its double quotes
    std::u16string plain;    // ... and without backslashes: no escape, no quote
    std::u16string escaped;  // every "/" escaped, as the preview rule is written
    for (const char16_t c : pattern) {
        if (c != u'"')
            unquoted += c;
        if (c != u'"' && c != u'\\')
            plain += c;
        if (c == u'/')
            escaped += u'\\';
        escaped += c;
    }
    // Text in quotes stands for itself, whatever it holds.
    if (FormatDateTime(moment, u'"' + unquoted + u'"') != unquoted)
        std::abort();
    // A quoted marker is text and leaves the clock alone.
    if (!plain.empty() &&
        FormatDateTime(moment, plain + u"\"AM/PM\"") != FormatDateTime(moment, plain) + u"AM/PM")
        std::abort();
    // "mm" directly after an hour renders the minutes, after any other token the month, and
    // "mmm" stays the month's name. The empty quote keeps the pattern's last letters from running
    // into the appended tokens; the rule looks back only, so the pattern renders as before.
    const std::u16string head = plain + u"\"\"";
    const std::u16string afterHour = FormatDateTime(moment, head + u"hh:");
    const auto twoDigits = [](int n) {
        return std::u16string{static_cast<char16_t>(u'0' + n / 10),
                              static_cast<char16_t>(u'0' + n % 10)};
    };
    if (FormatDateTime(moment, head + u"hh:mm") != afterHour + twoDigits(moment.minute) ||
        FormatDateTime(moment, head + u"hh:mmm") != afterHour + FormatDateTime(moment, u"mmm") ||
        FormatDateTime(moment, head + u"nn:mm") !=
            FormatDateTime(moment, head + u"nn:") + twoDigits(moment.month))
        std::abort();
    // Outside quotes, the preview is the renderer on the escaped text.
    if (unquoted.size() == pattern.size() && preview != FormatDateTime(moment, escaped))
        std::abort();
    if (const auto parsed = KRSCommonDialog::parseIsoDateTime(
            std::string_view(reinterpret_cast<const char*>(data), size));
        parsed && !parsed->isValid())
        std::abort();
    return 0;
}
