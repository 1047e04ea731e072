// krsdlg check: the index text checker over whole files of texts, one a line or NUL-separated,
// with the output of compilers (FILE:LINE:COLUMN: error|warning: CODE: message) or as JSON.
//
// The input streams through three stages: this thread reads it (decoding UTF-16 and Windows-1252
// to UTF-8 on the way) and cuts it into jobs of whole texts, the checking threads turn each job
// into its output, and a writer writes the outputs in input order. The queue between them is
// bounded by the input it holds and by the output expected of it, and a job that finds much hands
// its output over in chunks and waits for the writer, so a slow reader of the output stops the
// reading of the input: memory follows the work in flight, not the input or the reader. Jobs are
// sized by the output their texts find. A text longer than the largest job is spooled to a
// temporary file and checked in parts cut between placeholders, so that one long line needs no
// more memory than many short ones; only a single placeholder is never cut.
#include "Commands.h"
#include "Json.h"
#include "Messages.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexTextCheck.h>
#include <KRSCommonDialog/SelectionTypes.h>
#include <KRSCommonDialog/Tooling.h>

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace krsdlg {

namespace {

using namespace KRSCommonDialog;

// Strict UTF-8 to UTF-16 (no overlong forms, no surrogates, nothing beyond U+10FFFF); on failure
// the 0-based offset of the first byte that is not UTF-8.
std::optional<std::size_t> decodeUtf8(std::string_view in, std::u16string& out) {
    // Never more UTF-16 units than bytes.
    out.resize(in.size());
    char16_t* to = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            *to++ = static_cast<char16_t>(c);
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07, least = 0x10000;
        } else {
            return i;
        }
        if (i + static_cast<std::size_t>(length) > n)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        if (code >= 0x10000) {
            code -= 0x10000;
            *to++ = static_cast<char16_t>(0xD800 + (code >> 10));
            *to++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            *to++ = static_cast<char16_t>(code);
        }
        i += static_cast<std::size_t>(length);
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return std::nullopt;
}

// The index texts and groups of a project database, asked of the index text selection control
// (the component that reads the project database) once, by name as a script would.
class ProjectNames {
public:
    // `database` empty: the configured one. Throws the control's AutomationError.
    explicit ProjectNames(const std::u16string& database) {
        const DispatchPtr control = CreateObject(u"KRSPropertyPages.KRIndextexts");
        const auto read = [&](int32_t type, Names& into) {
            std::array<Variant, 2> args{Variant(type), Variant(database)};
            const Variant names = control->invokeByName(u"ProjectNames", args, dispatch::kMethod);
            for (const Variant& name : names.asArray())
                into.insert(name.toString());
        };
        read(static_cast<int32_t>(EIndexTextType::ittText), m_texts);
        read(static_cast<int32_t>(EIndexTextType::ittGroup), m_groups);
    }

    // Points the look-ups of `context` at these names, which outlive it.
    void lookUpIn(IndexTextCheckContext& context) const {
        context.indexTextExists = [this](std::u16string_view n) { return m_texts.contains(n); };
        context.indexGroupExists = [this](std::u16string_view n) { return m_groups.contains(n); };
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const {
            return std::hash<std::u16string_view>()(s);
        }
    };
    using Names = std::unordered_set<std::u16string, Hash, std::equal_to<>>;
    Names m_texts;
    Names m_groups;
};

// --- Columns ----------------------------------------------------------------------------------

// The screen columns of a character by the convention of compilers and terminal editors: East
// Asian wide and fullwidth characters take 2, combining marks and zero-width characters 0,
// everything else 1 (a tab is handled by the caller).
int displayWidth(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kZero[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x0610, 0x061A}, {0x064B, 0x065F},
        {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
        {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2069},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
    };
    static constexpr Range kWide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
        {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
        {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
        {0x16FE0, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    if (c < 0x300)
        return 1;
    const auto in = [c](const auto& ranges) {
        return std::any_of(std::begin(ranges), std::end(ranges),
                           [c](const Range& r) { return c >= r.first && c <= r.last; });
    };
    return in(kZero) ? 0 : in(kWide) ? 2 : 1;
}

// The column before a character, in every unit at once; a line break starts them again.
struct Column {
    int64_t display = 0;
    int64_t bytes = 0;
    int64_t chars = 0;
    int64_t units = 0;

    void advance(char32_t c) {
        if (c == u'\n') {
            *this = {};
            return;
        }
        display = c == u'\t' ? (display / 8 + 1) * 8 : display + displayWidth(c);
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        chars += 1;
        units += c < 0x10000 ? 1 : 2;
    }

    int64_t in(ColumnUnit unit) const {
        switch (unit) {
        case ColumnUnit::Display:
            return display;
        case ColumnUnit::Byte:
            return bytes;
        case ColumnUnit::Char:
            return chars;
        case ColumnUnit::Utf16:
            return units;
        }
        return units;
    }
};

// How often `byte` occurs in `bytes`, eight bytes a step.
int64_t countBytes(std::string_view bytes, char byte) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t pattern = kOnes * static_cast<unsigned char>(byte);
    int64_t n = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // A zero byte of `x` marks a match: the classic test, exact when counted per byte.
        const uint64_t x = word ^ pattern;
        const uint64_t zero =
            ~(((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | x | 0x7F7F7F7F7F7F7F7Fu);
        n += static_cast<int64_t>(((zero >> 7) * kOnes) >> 56);
    }
    for (; i < bytes.size(); ++i)
        n += bytes[i] == byte;
    return n;
}

// Advances `column` over the UTF-16 units [from, to) of `text`.
void advanceOver(Column& column, std::u16string_view text, std::size_t from, std::size_t to) {
    const auto printable = [](char16_t c) { return static_cast<uint16_t>(c - 0x20) < 0x5F; };
    for (std::size_t i = from; i < to; ++i) {
        // Most text is printable ASCII: one column, byte, character and unit each.
        std::size_t run = i;
        while (run + 8 <= to) {
            bool all = true;
            for (std::size_t k = 0; k < 8; ++k)
                all &= printable(text[run + k]);
            if (!all)
                break;
            run += 8;
        }
        while (run < to && printable(text[run]))
            ++run;
        const auto n = static_cast<int64_t>(run - i);
        column.display += n, column.bytes += n, column.chars += n, column.units += n;
        i = run;
        if (i >= to)
            break;
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        column.advance(c);
    }
}

// Advances `column` over UTF-8 bytes known to be valid (a stray byte counts as one character).
void advanceOverUtf8(Column& column, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        const std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
        std::size_t k = 1;
        for (; k < length && i + k < n; ++k)
            c = c << 6 | (p[i + k] & 0x3F);
        column.advance(c);
        i += k;
    }
}

// --- Human-readable output ----------------------------------------------------------------------

// Appends UTF-8 `text` with what could drive a terminal or break the line made visible: C0
// controls and DEL as "\n", "\t", "\x1b", C1 controls and the bidirectional controls as
// "U+0085", "U+202E", a byte that is not UTF-8 as "\xff".
void appendVisible(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t plain = 0; // the start of the run not yet appended
    const auto flush = [&](std::size_t to) { out.append(text.data() + plain, to - plain); };
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        if (b < 0x80) {
            flush(i);
            switch (b) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
            }
            plain = ++i;
            continue;
        }
        const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xF0 && b <= 0xF4 ? 4
                                                            : 0;
        bool valid = length > 0 && i + length <= n;
        char32_t c = valid ? b & (0x7F >> length) : 0;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
            c = c << 6 | (p[i + k] & 0x3F);
        }
        if (!valid) {
            flush(i);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            plain = ++i;
            continue;
        }
        if ((c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069)) {
            flush(i);
            out += "U+";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += static_cast<char>(std::toupper(kHex[(c >> shift) & 0xF]));
            plain = i + length;
        }
        i += length;
    }
    flush(n);
}

// --- Jobs ---------------------------------------------------------------------------------------

struct Job;

struct Settings {
    char separator = '\n';
    bool json = false;
    ColumnUnit columnUnit = ColumnUnit::Display;
    IndexTextCheckContext context;
    IndexTextMessageLanguage language = IndexTextMessageLanguage::German;
    // Hands a job's output so far to the writer; it waits while the job has much unwritten.
    std::function<void(Job&)> handOff;
};

// Output a job holds before handing it to the writer, and how much handed-over output may wait
// before the job's thread waits for the writer.
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kUnwritten = 1024 * 1024;

// One file's name as printed: raw for JSON, made visible for the human-readable form.
struct FileName {
    std::string raw;
    std::string visible;
};

// A run of whole texts of one file, or a part of one long text, and what checking it printed.
// Aligned to its own cache lines: each is written by one checking thread for every finding, and
// jobs side by side in memory are checked by different threads.
struct alignas(128) Job {
    std::size_t file = 0;
    const FileName* name = nullptr;
    std::string bytes; // UTF-8
    int64_t line = 1;  // the line of the file that `bytes` starts on
    int64_t text = 1;  // the number of the first text in the file
    Column column;     // before `bytes` on its line
    // A part of one long text: its place in the text and the whole text's length.
    bool part = false;
    int64_t unitsBefore = 0; // UTF-16 units of the text before this part
    int64_t bytesBefore = 0; // bytes of the text before this part
    int64_t textUnits = 0;
    int64_t textChars = 0;
    // An input error found while reading, reported in its place; `bytes` is then empty.
    std::string problem;

    std::string out;
    // Output handed to the writer before the job is done (a job that finds much), and its size.
    std::vector<std::string> chunks;
    std::size_t chunkBytes = 0;
    std::size_t outputBytes = 0;
    bool anyFinding = false;
    std::size_t estimate = 0; // the output expected when it was queued
    bool errors = false;
    bool warnings = false;
    bool done = false;
};

// The UTF-8 messages of one thread's findings. A file of texts repeats its findings (the same
// unknown letter, the same missing name), so each message is put together once.
class MessageCache {
public:
    // `visible`: with control characters made visible, for the human-readable form.
    const std::string& get(const IndexTextFinding& f, std::u16string_view text,
                           IndexTextMessageLanguage language, bool visible) {
        // What a message depends on: the code, the numbers, and the characters of its
        // placeholder (a message may quote what stands around the finding).
        m_key.assign(1, static_cast<char16_t>(f.code));
        const bool tooLong = f.code == IndexTextFindingCode::TextTooLong;
        const auto addNumber = [&](int32_t n) {
            m_key += static_cast<char16_t>(static_cast<uint32_t>(n));
            m_key += static_cast<char16_t>(static_cast<uint32_t>(n) >> 16);
        };
        addNumber(f.limit);
        if (tooLong)
            addNumber(f.end);
        std::size_t from = 0;
        std::size_t to = 0;
        if (!tooLong) {
            from = static_cast<std::size_t>(f.start - 1);
            to = static_cast<std::size_t>(f.end);
            while (from > 0 && text[from - 1] != u'@')
                --from;
            while (to < text.size() && text[to] != u'@')
                ++to;
            m_key += static_cast<char16_t>(f.start - 1 - static_cast<TextPosition>(from));
            m_key += text.substr(from, to - from);
        }
        if (const auto hit = m_messages.find(m_key); hit != m_messages.end())
            return hit->second;
        if (m_messages.size() >= kSize)
            m_messages.clear();
        std::string message = toUtf8(IndexTextFindingMessage(f, text, language));
        if (visible) {
            std::string shown;
            appendVisible(shown, message);
            message = std::move(shown);
        }
        return m_messages.emplace(m_key, std::move(message)).first->second;
    }

private:
    static constexpr std::size_t kSize = 4096;
    std::u16string m_key;
    std::unordered_map<std::u16string, std::string> m_messages;
};

void appendNumber(std::string& out, int64_t n) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end);
}

// Appends the output of one finding. `f` is in the coordinates of the whole text; `local` is the
// same finding within `text` (the job's text or part of a text) for its message.
void appendFinding(Job& job, const Settings& settings, const IndexTextFinding& f,
                   const IndexTextFinding& local, std::u16string_view text, int64_t line,
                   const Column& column, int64_t number, MessageCache& messages) {
    const bool tooLong = f.code == IndexTextFindingCode::TextTooLong;
    const std::string& message =
        messages.get(tooLong ? f : local, tooLong ? u"" : text, settings.language, !settings.json);
    (f.severity == IndexTextSeverity::Error ? job.errors : job.warnings) = true;
    if (settings.json) {
        if (job.anyFinding)
            job.out += ",\n";
        job.anyFinding = true;
        const Json object = {{"file", job.name->raw},
                             {"line", line},
                             {"column", column.in(settings.columnUnit) + 1},
                             {"columns",
                              {{"display", column.display + 1},
                               {"byte", column.bytes + 1},
                               {"char", column.chars + 1},
                               {"utf16", column.units + 1}}},
                             {"text", number},
                             {"start", f.start},
                             {"end", f.end},
                             {"severity", IndexTextSeverityName(f.severity)},
                             {"code", IndexTextFindingName(f.code)},
                             {"message", message}};
        job.out += jsonLine(object);
        return;
    }
    job.out += job.name->visible;
    job.out += ':';
    appendNumber(job.out, line);
    job.out += ':';
    appendNumber(job.out, column.in(settings.columnUnit) + 1);
    job.out += ": ";
    job.out += IndexTextSeverityName(f.severity);
    job.out += ": ";
    job.out += IndexTextFindingName(f.code);
    job.out += ": ";
    job.out += message;
    job.out += '\n';
}

std::string notValid(const Job& job, int64_t line, std::size_t byte, int64_t text) {
    return job.name->raw + ":" + std::to_string(line) + ": the text is not valid UTF-8 (byte " +
           std::to_string(byte) + " of text " + std::to_string(text) + ")";
}

// Checks the findings of `text` (a whole text of the job, or the job's part of a long text) and
// appends their output; `line` and `column` are those of the text's first character and end as
// those after it.
void checkText(Job& job, const Settings& settings, std::u16string_view text, int64_t& line,
               Column& column, int64_t number, MessageCache& messages) {
    std::vector<IndexTextFinding> findings = CheckIndexText(text, settings.context);
    const int64_t offset = job.unitsBefore;
    if (job.part) {
        // The length rule is the whole text's: dropped here, and given once, by the part that
        // holds the editor's last character, between the findings before it and after it.
        std::erase_if(findings, [](const IndexTextFinding& f) {
            return f.code == IndexTextFindingCode::TextTooLong;
        });
        const int64_t first = kIndexTextEditorLength + 1; // 1-based in the whole text
        if (job.textUnits > kIndexTextEditorLength && offset < first &&
            first <= offset + static_cast<int64_t>(text.size())) {
            const auto local = static_cast<TextPosition>(first - offset);
            const IndexTextFinding tooLong{
                local, local, static_cast<int32_t>(std::min<int64_t>(job.textChars, INT32_MAX)),
                IndexTextFindingCode::TextTooLong,
                IndexTextRuleSeverity(IndexTextFindingCode::TextTooLong)};
            const auto at =
                std::partition_point(findings.begin(), findings.end(),
                                     [&](const IndexTextFinding& f) { return f.start < local; });
            findings.insert(at, tooLong);
        }
    }
    // The line and column of each finding, advanced from the last one.
    std::size_t scanned = 0;
    const auto advanceTo = [&](std::size_t at) {
        if (scanned >= at)
            return;
        // Texts one a line hold no line break.
        if (settings.separator != '\n')
            for (std::size_t i = scanned; i < at; ++i)
                line += text[i] == u'\n';
        advanceOver(column, text, scanned, at);
        scanned = at;
    };
    for (const IndexTextFinding& local : findings) {
        advanceTo(static_cast<std::size_t>(local.start - 1));
        IndexTextFinding f = local;
        f.start = static_cast<TextPosition>(local.start + offset);
        f.end = static_cast<TextPosition>(local.end + offset);
        if (local.code == IndexTextFindingCode::TextTooLong)
            f.end = static_cast<TextPosition>(std::min<int64_t>(job.textUnits, INT32_MAX));
        appendFinding(job, settings, f, local, text, line, column, number, messages);
        if (job.out.size() >= kChunk && settings.handOff)
            settings.handOff(job);
    }
    // NUL-separated texts share lines: the next one goes on where this one ends.
    if (settings.separator == '\0' && !job.part)
        advanceTo(text.size());
}

void checkJob(Job& job, const Settings& settings) {
    thread_local MessageCache messages;
    // Room for the output expected, so that it does not grow through every size on the way.
    job.out.reserve(std::min(job.estimate + job.estimate / 4 + 256, kChunk + 4096));
    std::u16string text;
    const std::string_view data = job.bytes;
    int64_t line = job.line;
    int64_t number = job.text;
    Column column = job.column;
    if (job.part) {
        if (const std::optional<std::size_t> bad = decodeUtf8(data, text)) {
            job.problem = notValid(job, line, job.bytesBefore + *bad + 1, number);
            return;
        }
        checkText(job, settings, text, line, column, number, messages);
        return;
    }
    std::size_t pos = 0;
    while (pos < data.size()) {
        const void* hit = std::memchr(data.data() + pos, settings.separator, data.size() - pos);
        const std::size_t stop =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data.data())
                : data.size();
        std::string_view bytes = data.substr(pos, stop - pos);
        pos = hit ? stop + 1 : data.size();
        if (settings.separator == '\n' && bytes.ends_with('\r'))
            bytes.remove_suffix(1); // a Windows line end
        if (const std::optional<std::size_t> bad = decodeUtf8(bytes, text)) {
            job.problem = notValid(job, line, *bad + 1, number);
            return;
        }
        checkText(job, settings, text, line, column, number, messages);
        if (settings.separator == '\n') {
            ++line;
            column = {};
        } else {
            column.advance(U'\0'); // the NUL after the text is a character of its line
        }
        ++number;
    }
}

// --- The queue --------------------------------------------------------------------------------

// Jobs in input order between the reading thread, the checking threads and the writer. The
// reader waits while too many jobs or too many bytes of output wait to be written.
class JobQueue {
public:
    // At most `maxJobs` jobs, and `maxWaitingOutput` bytes of output checked but not written;
    // `spareJobs` written jobs are kept for their buffers.
    JobQueue(std::size_t maxJobs, std::size_t maxWaitingOutput, std::size_t spareJobs)
        : m_maxJobs(maxJobs), m_maxWaiting(maxWaitingOutput), m_maxSpare(spareJobs) {}

    // Blocks while the queue is full: too many jobs, or too much output expected of the jobs
    // being checked and held by those checked but not written. False once the writer has
    // stopped.
    bool push(std::unique_ptr<Job> job) {
        std::unique_lock lock(m_mutex);
        job->estimate = static_cast<std::size_t>(static_cast<double>(job->bytes.size()) * ratio());
        m_room.wait(lock, [&] {
            return m_stopped || m_jobs.empty() ||
                   (m_jobs.size() < m_maxJobs && m_waiting + job->estimate <= m_maxWaiting &&
                    m_input + job->bytes.size() <= kMaxInput);
        });
        if (m_stopped)
            return false;
        m_waiting += job->estimate;
        m_input += job->bytes.size();
        m_jobs.push_back(std::move(job));
        m_work.notify_one();
        return true;
    }

    // No more jobs come.
    void close() {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_work.notify_all();
        m_written.notify_all();
    }

    // The next job to check, or nullptr when all are taken and the queue is closed or stopped.
    Job* take() {
        std::unique_lock lock(m_mutex);
        m_work.wait(lock, [&] { return m_stopped || m_closed || m_taken < m_jobs.size(); });
        if (m_stopped || m_taken >= m_jobs.size())
            return nullptr;
        return m_jobs[m_taken++].get();
    }

    void finished(Job& job) {
        const std::lock_guard lock(m_mutex);
        job.done = true;
        m_waiting += job.out.size();
        m_waiting -= std::min(m_waiting, job.estimate);
        if (!m_jobs.empty() && m_jobs.front().get() == &job)
            m_written.notify_one();
    }

    // Waits for output of the oldest job and moves what it handed over into `chunks`; returns
    // the job too once it is done (taken from the queue). `end` is set when all are written.
    // `idle` runs before it waits.
    std::unique_ptr<Job> next(std::vector<std::string>& chunks, std::size_t& file, bool& end,
                              const std::function<void()>& idle) {
        std::unique_lock lock(m_mutex);
        const auto ready = [&] {
            return m_stopped ||
                   (m_jobs.empty() ? m_closed
                                   : m_jobs.front()->done || !m_jobs.front()->chunks.empty());
        };
        if (!ready()) {
            lock.unlock();
            idle();
            lock.lock();
            m_written.wait(lock, ready);
        }
        end = m_stopped || m_jobs.empty();
        if (end)
            return nullptr;
        Job& front = *m_jobs.front();
        file = front.file;
        for (std::string& chunk : front.chunks)
            chunks.push_back(std::move(chunk));
        front.chunks.clear();
        m_waiting -= std::min(m_waiting, front.chunkBytes);
        front.chunkBytes = 0;
        m_drained.notify_all();
        if (!front.done)
            return nullptr;
        std::unique_ptr<Job> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        --m_taken;
        m_waiting -= std::min(m_waiting, job->out.size());
        m_input -= job->bytes.size();
        m_inputSeen += job->bytes.size();
        m_outputSeen += job->outputBytes + job->out.size();
        if (m_inputSeen > (8u << 20)) // the recent texts count most
            m_inputSeen /= 2, m_outputSeen /= 2;
        m_lastRatio = static_cast<double>(job->outputBytes + job->out.size()) /
                      static_cast<double>(std::max<std::size_t>(job->bytes.size(), 1));
        m_room.notify_one();
        return job;
    }

    // Gives the writer what `job` printed so far, and waits while it has more than a chunk
    // unwritten (until the jobs before it are written), so that no job holds much output.
    void handOff(Job& job) {
        std::unique_lock lock(m_mutex);
        job.chunkBytes += job.out.size();
        job.outputBytes += job.out.size();
        m_waiting += job.out.size();
        job.chunks.push_back(std::move(job.out));
        job.out = std::string();
        job.out.reserve(kChunk + 1024);
        if (m_jobs.front().get() == &job)
            m_written.notify_one();
        m_drained.wait(lock, [&] { return m_stopped || job.chunkBytes <= kUnwritten; });
    }

    // The input of the next job: as much as gives about kJobOutput bytes of output at the ratio
    // of output to input seen so far, so that the jobs in flight hold about the same memory
    // whatever the texts find.
    static constexpr std::size_t kLargestJob = 64 * 1024;
    std::size_t jobSize() const {
        const std::lock_guard lock(m_mutex);
        const double r = ratio();
        const double size = r > 0 ? static_cast<double>(kJobOutput) / r : kLargestJob;
        return std::clamp<std::size_t>(
            static_cast<std::size_t>(std::min<double>(size, kLargestJob)), 2 * 1024, kLargestJob);
    }

    // Bytes of output per byte of input. The last job counts at once when it found more, so
    // that texts that find much after texts that find little get small jobs from the next one
    // on; before any is written, as much as the densest texts print.
    double ratio() const {
        if (m_inputSeen == 0)
            return 64;
        return std::max(m_lastRatio,
                        static_cast<double>(m_outputSeen) /
                            static_cast<double>(std::max<std::size_t>(m_inputSeen, 1)));
    }

    // A job to fill: a written one again when there is one, so that the buffers of its input
    // and output are not allocated and returned to the system for every job.
    std::unique_ptr<Job> fresh() {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_spare.empty()) {
                std::unique_ptr<Job> job = std::move(m_spare.back());
                m_spare.pop_back();
                return job;
            }
        }
        return std::make_unique<Job>();
    }

    void recycle(std::unique_ptr<Job> job) {
        if (job->out.capacity() > kKeptBuffer || job->bytes.capacity() > kKeptBuffer)
            return;
        std::string out = std::move(job->out);
        std::string bytes = std::move(job->bytes);
        *job = Job();
        out.clear();
        bytes.clear();
        job->out = std::move(out);
        job->bytes = std::move(bytes);
        const std::lock_guard lock(m_mutex);
        if (m_spare.size() < m_maxSpare)
            m_spare.push_back(std::move(job));
    }

    // Ends every wait: after a failure of a checking thread or of the writer.
    void stop() {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_all();
        m_work.notify_all();
        m_written.notify_all();
        m_drained.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_room, m_work, m_written, m_drained;
    static constexpr std::size_t kKeptBuffer = 4u << 20;
    static constexpr std::size_t kJobOutput = 512 * 1024;
    static constexpr std::size_t kMaxInput = 8u << 20; // of the jobs not written
    std::size_t m_input = 0;
    double m_lastRatio = 0;
    std::size_t m_inputSeen = 0;
    std::size_t m_outputSeen = 0;
    std::deque<std::unique_ptr<Job>> m_jobs;
    std::vector<std::unique_ptr<Job>> m_spare;
    std::size_t m_taken = 0; // m_jobs[0, m_taken) are being checked or done
    std::size_t m_waiting = 0;
    const std::size_t m_maxJobs;
    const std::size_t m_maxWaiting;
    const std::size_t m_maxSpare;
    bool m_closed = false;
    bool m_stopped = false;
};

// --- Reading ----------------------------------------------------------------------------------

// Windows-1252 bytes 0x80 to 0x9F; the five it leaves undefined stand for the C1 controls of the
// same value, as in other decoders.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One input file as UTF-8, read block by block: a byte order mark chooses the encoding (and is
// not part of the first text), else the --encoding.
class Source {
public:
    enum class Form { Utf8, Utf16LE, Utf16BE, Windows1252 };

    Source(int fd, TextEncoding encoding, char separator)
        : m_fd(fd), m_separator(separator),
          m_form(encoding == TextEncoding::Utf16         ? Form::Utf16LE
                 : encoding == TextEncoding::Windows1252 ? Form::Windows1252
                                                         : Form::Utf8) {}

    // Appends up to one block of UTF-8 to `out`; false at the end of the input or after an
    // error (then problem() says which, or the input ended in the middle of the last text).
    bool read(std::string& out) {
        if (m_end)
            return false;
        std::size_t have = m_raw.size();
        m_raw.resize(have + kBlock);
        ssize_t n;
        do
            n = ::read(m_fd, m_raw.data() + have, kBlock);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_raw.resize(have);
            m_readError = std::strerror(errno);
            m_end = true;
            return false;
        }
        m_raw.resize(have + static_cast<std::size_t>(n));
        if (m_first) {
            if (m_raw.size() < 3 && n > 0)
                return true; // a byte order mark needs its bytes together
            m_first = false;
            std::size_t mark = 0;
            if (m_raw.starts_with("\xEF\xBB\xBF"))
                m_form = Form::Utf8, mark = 3;
            else if (m_raw.starts_with("\xFF\xFE"))
                m_form = Form::Utf16LE, mark = 2;
            else if (m_raw.starts_with("\xFE\xFF"))
                m_form = Form::Utf16BE, mark = 2;
            m_raw.erase(0, mark);
        }
        if (n == 0)
            m_end = true;
        decode(out);
        return !m_end;
    }

    // The error of the UTF-16 decoding, or of reading the file; empty for none.
    const std::string& readError() const { return m_readError; }
    // An invalid UTF-16 sequence: where, as "LINE: ... (byte N of text T)" parts.
    const std::optional<std::string>& problem() const { return m_problem; }

private:
    static constexpr std::size_t kBlock = 256 * 1024;

    void decode(std::string& out) {
        switch (m_form) {
        case Form::Utf8:
            out += m_raw;
            m_raw.clear();
            return;
        case Form::Windows1252:
            for (const char ch : m_raw) {
                const auto b = static_cast<unsigned char>(ch);
                appendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : char16_t{b});
            }
            m_raw.clear();
            return;
        case Form::Utf16LE:
        case Form::Utf16BE:
            break;
        }
        const bool little = m_form == Form::Utf16LE;
        const auto unit = [&](std::size_t i) {
            const auto a = static_cast<unsigned char>(m_raw[i]);
            const auto b = static_cast<unsigned char>(m_raw[i + 1]);
            return static_cast<char16_t>(little ? a | b << 8 : b | a << 8);
        };
        std::size_t i = 0;
        for (; i + 2 <= m_raw.size(); i += 2) {
            char32_t c = unit(i);
            std::size_t length = 2;
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 4 > m_raw.size()) {
                    if (!m_end)
                        break; // the low half comes with the next block
                } else if (const char16_t low = unit(i + 2); low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    length = 4;
                }
            }
            if (c >= 0xD800 && c <= 0xDFFF) {
                fail();
                return;
            }
            appendUtf8(out, c);
            m_textBytes += static_cast<int64_t>(length);
            if (c == u'\n')
                ++m_line;
            if (c == static_cast<unsigned char>(m_separator)) {
                ++m_text;
                m_textBytes = 0;
            }
            i += length - 2;
        }
        m_raw.erase(0, i);
        if (m_end && !m_raw.empty())
            fail(); // an odd last byte
    }

    // At the unit after those decoded so far.
    void fail() {
        m_problem = std::to_string(m_line) + ": the text is not valid UTF-16 (byte " +
                    std::to_string(m_textBytes + 1) + " of text " + std::to_string(m_text) + ")";
        m_raw.clear();
        m_end = true;
    }

    int m_fd;
    char m_separator;
    Form m_form;
    std::string m_raw;
    bool m_first = true;
    bool m_end = false;
    int64_t m_line = 1;
    int64_t m_text = 1;
    int64_t m_textBytes = 0; // of the current text, as decoded so far
    std::string m_readError;
    std::optional<std::string> m_problem;
};

// A temporary file that holds one long text while it is measured, then is read back in parts.
class Spool {
public:
    Spool() {
        m_file = std::tmpfile();
        if (!m_file)
            throw AutomationError(hr::E_FAIL, "can't create a temporary file for a long text: " +
                                                  std::string(std::strerror(errno)));
    }
    ~Spool() { std::fclose(m_file); }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    void write(std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
            throw AutomationError(hr::E_FAIL, "can't write the temporary file of a long "
                                              "text: " +
                                                  std::string(std::strerror(errno)));
    }
    void rewind() { std::rewind(m_file); }
    // Appends up to `n` bytes; false at the end.
    bool read(std::string& out, std::size_t n) {
        const std::size_t have = out.size();
        out.resize(have + n);
        const std::size_t got = std::fread(out.data() + have, 1, n, m_file);
        out.resize(have + got);
        return got > 0;
    }

private:
    std::FILE* m_file;
};

// The UTF-8 checks of a long text as it streams by: its length in characters and UTF-16 units,
// its "@", and the first byte that is not UTF-8.
struct Measure {
    int64_t bytes = 0;
    int64_t units = 0;
    int64_t chars = 0;
    int64_t ats = 0;
    std::optional<int64_t> invalidAt; // 0-based byte of the text
    bool endsWithReturn = false;
    // Takes the complete characters at the start of `bytes`; returns how many bytes it took
    // (at the end of the input, all of them).
    std::size_t take(std::string_view bytes, bool last) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t n = bytes.size();
        std::size_t i = 0;
        while (i < n) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                ats += b == '@';
                ++units, ++chars, ++i;
                continue;
            }
            const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                                       : b >= 0xE0 && b <= 0xEF ? 3
                                       : b >= 0xF0 && b <= 0xF4 ? 4
                                                                : 0;
            if (length > 0 && i + length > n && !last)
                break;
            std::string_view one = bytes.substr(i, length);
            std::u16string probe;
            if (length == 0 || i + length > n || decodeUtf8(one, probe)) {
                if (!invalidAt)
                    invalidAt = this->bytes + static_cast<int64_t>(i);
                ++i;
                continue;
            }
            units += static_cast<int64_t>(probe.size());
            ++chars;
            i += length;
        }
        this->bytes += static_cast<int64_t>(i);
        if (i > 0)
            endsWithReturn = p[i - 1] == '\r';
        return i;
    }
};

// Reads one file and queues its jobs.
class Cutter {
public:
    Cutter(Source& source, const Settings& settings, std::size_t file, const FileName& name,
           JobQueue& queue, const std::atomic<bool>& fileFailed)
        : m_source(source), m_settings(settings), m_file(file), m_name(name), m_queue(queue),
          m_failed(fileFailed) {}

    // False once the writer has stopped.
    bool run() {
        bool more = true;
        while (!m_failed) {
            // Read on until a text is complete (a pipe may bring a line at a time: its findings
            // are written before the next line comes) or a long one is.
            while (more && m_buffer.size() - m_pos < kLongText &&
                   !std::memchr(m_buffer.data() + m_pos, m_settings.separator,
                                m_buffer.size() - m_pos))
                more = m_source.read(m_buffer);
            const std::string_view rest = std::string_view(m_buffer).substr(m_pos);
            if (rest.empty())
                break;
            // Up to the last separator within the job's size, else the first one after it.
            const std::size_t size = m_queue.jobSize();
            const std::string_view window = rest.substr(0, size);
            const auto* end = static_cast<const char*>(
                ::memrchr(window.data(), m_settings.separator, window.size()));
            if (!end && rest.size() > size) {
                const std::string_view further = rest.substr(size, kLongText - size);
                end = static_cast<const char*>(
                    std::memchr(further.data(), m_settings.separator, further.size()));
            }
            if (end) {
                if (!queue(rest.substr(0, static_cast<std::size_t>(end - rest.data()) + 1)))
                    return false;
            } else if (!more && rest.size() <= kLongText) {
                // The last text, without a separator after it.
                if (!m_source.problem() && !queue(rest))
                    return false;
                m_pos = m_buffer.size();
            } else if (!longText(more)) {
                return false;
            }
            compact();
        }
        if (m_failed)
            return true;
        if (!m_source.readError().empty())
            return fail("can't read " + krsdlg::quoted(m_name.raw) + ": " + m_source.readError());
        if (const auto& problem = m_source.problem())
            return fail(m_name.raw + ":" + *problem);
        return true;
    }

private:
    // A text longer than this is checked in parts.
    static constexpr std::size_t kLongText = JobQueue::kLargestJob;

    bool fail(std::string message) {
        auto job = newJob();
        job->problem = std::move(message);
        return m_queue.push(std::move(job));
    }

    std::unique_ptr<Job> newJob() {
        std::unique_ptr<Job> job = m_queue.fresh();
        job->file = m_file;
        job->name = &m_name;
        job->line = m_line;
        job->text = m_text;
        job->column = m_column;
        return job;
    }

    // Queues whole texts and moves past them.
    bool queue(std::string_view bytes) {
        auto job = newJob();
        job->bytes.assign(bytes);
        m_pos += bytes.size();
        const int64_t breaks = countBytes(bytes, '\n');
        m_line += breaks;
        if (m_settings.separator == '\n') {
            m_text += breaks + (bytes.ends_with('\n') ? 0 : 1);
        } else {
            m_text += countBytes(bytes, '\0');
            // The columns of the line the next job starts on (a NUL is a character of it).
            const std::size_t lastBreak = bytes.rfind('\n');
            if (lastBreak != std::string_view::npos)
                m_column = {};
            advanceOverUtf8(m_column,
                            bytes.substr(lastBreak == std::string_view::npos ? 0 : lastBreak + 1));
        }
        return m_queue.push(std::move(job));
    }

    void compact() {
        if (m_pos > m_buffer.size() / 2) {
            m_buffer.erase(0, m_pos);
            m_pos = 0;
        }
    }

    // A text longer than a job at the start of the buffer: measured while it is spooled, then
    // queued in parts cut where no placeholder is open.
    bool longText(bool& more) {
        Spool spool;
        Measure measure;
        bool ended = false; // by its separator
        for (;;) {
            std::string_view rest = std::string_view(m_buffer).substr(m_pos);
            const void* hit = std::memchr(rest.data(), m_settings.separator, rest.size());
            if (hit)
                rest = rest.substr(
                    0, static_cast<std::size_t>(static_cast<const char*>(hit) - rest.data()));
            const bool last = hit || !more;
            const std::size_t taken = measure.take(rest, last);
            spool.write(rest.substr(0, taken));
            m_pos += taken;
            if (hit) {
                ++m_pos; // the separator
                ended = true;
                break;
            }
            compact();
            if (!more && m_pos == m_buffer.size())
                break;
            if (more)
                more = m_source.read(m_buffer);
        }
        if (!ended && m_source.problem())
            return true; // the text the decoding failed in is reported, not checked
        if (measure.invalidAt) {
            auto job = newJob();
            job->problem =
                m_name.raw + ":" + std::to_string(m_line) + ": the text is not valid UTF-8 (byte " +
                std::to_string(*measure.invalidAt + 1) + " of text " + std::to_string(m_text) + ")";
            return m_queue.push(std::move(job));
        }
        if (m_settings.separator == '\n' && measure.endsWithReturn)
            --measure.units, --measure.chars; // a Windows line end
        spool.rewind();
        // A "@" opens a placeholder when another follows it: the last of an odd count is text.
        const int64_t pairedAts = measure.ats - measure.ats % 2;
        int64_t ats = 0;
        bool open = false;
        std::string part;
        std::size_t scanned = 0;
        std::size_t cut = 0; // the last place where no placeholder is open
        int64_t unitsBefore = 0;
        int64_t bytesBefore = 0;
        bool spooled = true;
        while (true) {
            const std::size_t size = m_queue.jobSize();
            if (spooled && (part.size() < size || cut == 0))
                spooled = spool.read(part, size);
            for (; scanned < part.size(); ++scanned) {
                const auto b = static_cast<unsigned char>(part[scanned]);
                if ((b & 0xC0) != 0x80 && !open)
                    cut = scanned;
                if (b == '@' && ats < pairedAts) {
                    ++ats;
                    open = !open;
                    if (!open)
                        cut = scanned + 1;
                }
            }
            const bool finalPart = !spooled;
            if (!finalPart && (part.size() < size || cut == 0))
                continue; // a long placeholder: read on until it closes
            const std::size_t take = finalPart ? part.size() : cut;
            auto job = newJob();
            job->part = true;
            job->unitsBefore = unitsBefore;
            job->bytesBefore = bytesBefore;
            job->textUnits = measure.units;
            job->textChars = measure.chars;
            job->bytes.assign(part, 0, take);
            if (m_settings.separator == '\n' && finalPart && job->bytes.ends_with('\r'))
                job->bytes.pop_back();
            // Where the next part starts.
            std::u16string units;
            decodeUtf8(job->bytes, units);
            unitsBefore += static_cast<int64_t>(units.size());
            bytesBefore += static_cast<int64_t>(take);
            const int64_t breaks = std::count(units.begin(), units.end(), u'\n');
            const std::size_t lastBreak = units.rfind(u'\n');
            if (lastBreak != std::u16string::npos)
                m_column = {};
            advanceOver(m_column, units, lastBreak == std::u16string::npos ? 0 : lastBreak + 1,
                        units.size());
            m_line += breaks;
            if (!m_queue.push(std::move(job)))
                return false;
            part.erase(0, take);
            scanned -= take;
            cut = 0;
            if (finalPart)
                break;
        }
        // After the text: the next one starts on a new line, or after its NUL.
        if (m_settings.separator == '\n') {
            ++m_line;
            m_column = {};
        } else {
            m_column.advance(U'\0');
        }
        ++m_text;
        return true;
    }

    Source& m_source;
    const Settings& m_settings;
    std::size_t m_file;
    const FileName& m_name;
    JobQueue& m_queue;
    const std::atomic<bool>& m_failed;
    std::string m_buffer;
    std::size_t m_pos = 0;
    int64_t m_line = 1;
    int64_t m_text = 1;
    Column m_column;
};

// The checking threads and the writer, as tasks of their own thread pool: each ends when the
// queue is closed and empty, or stopped. The first exception of any is kept and stops the
// queue, so that the others end too.
class Workers {
public:
    Workers(unsigned checking, JobQueue& queue) : m_queue(queue) {
        // One thread for each task: the writer must run beside every checking thread.
        m_pool.setMaxThreadCount(static_cast<int>(checking) + 1);
        m_checking = checking;
    }

    void start(const std::function<void()>& writer, const std::function<void()>& checker) {
        m_tasks.push_back(QtConcurrent::run(&m_pool, [this, writer] { guarded(writer); }));
        for (unsigned i = 0; i < m_checking; ++i)
            m_tasks.push_back(QtConcurrent::run(&m_pool, [this, checker] { guarded(checker); }));
    }

    // Waits for every task; rethrows the first failure.
    void finish() {
        for (QFuture<void>& task : m_tasks)
            task.waitForFinished();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void guarded(const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
            {
                const std::lock_guard lock(m_mutex);
                if (!m_failure)
                    m_failure = std::current_exception();
            }
            m_queue.stop();
        }
    }

    JobQueue& m_queue;
    QThreadPool m_pool;
    unsigned m_checking = 1;
    std::vector<QFuture<void>> m_tasks;
    std::mutex m_mutex;
    std::exception_ptr m_failure;
};

struct Outcome {
    bool errors = false;
    bool warnings = false;
    bool failed = false; // an input error was reported
};

} // namespace

int cmdCheck(const Invocation& run) {
    Settings settings;
    settings.separator = run.nulSeparated ? '\0' : '\n';
    settings.json = run.json;
    settings.columnUnit = run.columnUnit;
    settings.language = tooling::loadDialogLanguage() == 1033 ? IndexTextMessageLanguage::English
                                                              : IndexTextMessageLanguage::German;
    settings.context.parameterCount = run.parameterCount;
    std::optional<ProjectNames> project;
    if (!run.noProject) {
        project.emplace(run.project ? fromUtf8(*run.project) : std::u16string());
        project->lookUpIn(settings.context);
    }

    const std::vector<std::string> files =
        run.files.empty() ? std::vector<std::string>{"-"} : run.files;
    std::vector<FileName> names;
    for (const std::string& file : files) {
        FileName name;
        name.raw = file == "-" ? "<stdin>" : file;
        appendVisible(name.visible, name.raw);
        names.push_back(std::move(name));
    }

    // Many jobs, so that every core stays busy while the writer waits for the oldest (on a
    // loaded machine a checking thread may wait long for its core); what bounds them is their
    // input (8 MB) and their output, expected or held (24 MB), as a job of "@@" prints some
    // fifty times its size.
    const unsigned cores = static_cast<unsigned>(std::max(1, QThread::idealThreadCount()));
    JobQueue queue(1024, 24u << 20, cores);
#if defined(__GLIBC__)
    // The buffers of a job are about as large as the allocator's threshold for mapping memory
    // of its own, which it would map and unmap (and the kernel clear) for every job; a few
    // arenas keep what it holds back for reuse small (the buffers go round through the queue).
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
    mallopt(M_ARENA_MAX, 4);
#endif
    std::vector<std::unique_ptr<std::atomic<bool>>> fileFailed;
    for (std::size_t i = 0; i < files.size(); ++i)
        fileFailed.push_back(std::make_unique<std::atomic<bool>>(false));
    Outcome outcome;

    const auto writer = [&] {
        bool first = true;    // no finding written yet
        bool started = false; // of the oldest job, some output is written
        std::size_t failedFile = SIZE_MAX;
        std::vector<std::string> chunks;
        const auto write = [&](std::size_t file, const std::string& out) {
            if (out.empty() || file == failedFile)
                return;
            if (settings.json && !started) {
                std::cout << (first ? "\n" : ",\n");
                first = false;
            }
            started = true;
            std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
        };
        if (settings.json)
            std::cout << '[';
        for (bool end = false; !end;) {
            chunks.clear();
            std::size_t file = 0;
            // What is written reaches the reader before the writer waits for more.
            std::unique_ptr<Job> job = queue.next(chunks, file, end, [] { std::cout.flush(); });
            for (const std::string& chunk : chunks)
                write(file, chunk);
            if (!job)
                continue;
            write(job->file, job->out);
            started = false;
            if (job->file == failedFile)
                continue; // after an input error, nothing more of that file
            outcome.errors = outcome.errors || job->errors;
            outcome.warnings = outcome.warnings || job->warnings;
            if (!job->problem.empty()) {
                std::cout.flush();
                fail("check: " + oneLine(job->problem));
                outcome.failed = true;
                failedFile = job->file;
                *fileFailed[job->file] = true;
            }
            queue.recycle(std::move(job));
        }
        if (settings.json)
            std::cout << (first ? "]\n" : "\n]\n");
        std::cout.flush();
    };
    const auto checker = [&] {
        while (Job* job = queue.take()) {
            if (job->problem.empty() && !*fileFailed[job->file])
                checkJob(*job, settings);
            queue.finished(*job);
        }
    };

    settings.handOff = [&](Job& job) { queue.handOff(job); };
    Workers workers(cores, queue);
    workers.start(writer, checker);
    std::exception_ptr failure;
    try {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const bool standardInput = files[i] == "-";
            const int fd =
                standardInput ? STDIN_FILENO : ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                auto job = std::make_unique<Job>();
                job->file = i;
                job->name = &names[i];
                job->problem =
                    "can't read " + krsdlg::quoted(files[i]) + ": " + std::strerror(errno);
                if (!queue.push(std::move(job)))
                    break;
                continue;
            }
            Source source(fd, run.encoding, settings.separator);
            Cutter cutter(source, settings, i, names[i], queue, *fileFailed[i]);
            const bool going = cutter.run();
            if (!standardInput)
                ::close(fd);
            if (!going)
                break;
        }
    } catch (...) {
        failure = std::current_exception();
        queue.stop();
    }
    queue.close();
    workers.finish();
    if (failure)
        std::rethrow_exception(failure);
    if (outcome.failed)
        return 2;
    switch (run.failOn) {
    case FailOn::Warning:
        return outcome.errors || outcome.warnings ? 1 : 0;
    case FailOn::Error:
        return outcome.errors ? 1 : 0;
    case FailOn::Never:
        return 0;
    }
    return 0;
}

} // namespace krsdlg
