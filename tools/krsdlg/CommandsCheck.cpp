// krsdlg check: the index text checker over whole files of texts, one a line or NUL-separated,
// with the output of compilers (FILE:LINE:COLUMN: error|warning: CODE: message) or as JSON.
//
// A file is read whole and cut into pieces at text boundaries; the pieces are checked on every
// core and their output is written in input order, so the result is the same as one thread's.
#include "Commands.h"
#include "Json.h"
#include "Messages.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexTextCheck.h>
#include <KRSCommonDialog/SelectionTypes.h>
#include <KRSCommonDialog/Tooling.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace krsdlg {

namespace {

using namespace KRSCommonDialog;

// The whole of a file, or of standard input for "-".
std::optional<std::string> readInput(const std::string& name, std::string& problem) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    std::string data;
    // A regular file is read into one allocation of its size; a pipe grows as it comes.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        data.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (data.size() == used)
            data.resize(std::max<std::size_t>(data.size() * 2, 1 << 20));
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            problem = std::strerror(errno);
            if (!standardInput)
                ::close(fd);
            return std::nullopt;
        }
        used += static_cast<std::size_t>(n);
    }
    if (!standardInput)
        ::close(fd);
    data.resize(used);
    return data;
}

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

struct Settings {
    std::string displayName;
    char separator = '\n';
    bool json = false;
    IndexTextCheckContext context;
    IndexTextMessageLanguage language = IndexTextMessageLanguage::German;
};

// A run of whole texts of one file and what checking them printed.
struct Piece {
    std::size_t begin = 0;
    std::size_t end = 0;
    int64_t firstLine = 1;   // the line of the file that `begin` lies on
    int64_t firstText = 1;   // the number of the first text in the file
    int64_t firstColumn = 0; // the characters before `begin` on its line (NUL-separated texts)
    std::string out;
    bool found = false;
    std::string failure; // an input error, after which nothing more is written
};

void appendNumber(std::string& out, int64_t n) {
    out += std::to_string(n);
}

// The UTF-8 messages of one thread's findings. A file of texts repeats its findings (the same
// unknown letter, the same missing name), so each message is put together once.
class MessageCache {
public:
    const std::string& get(const IndexTextFinding& f, std::u16string_view text,
                           IndexTextMessageLanguage language) {
        // What a message depends on: the code, the limit, the characters it covers and, for
        // the length rule, the length.
        m_key.assign(1, static_cast<char16_t>(f.code));
        const int64_t number = f.code == IndexTextFindingCode::TextTooLong
                                   ? static_cast<int64_t>(text.size())
                                   : f.limit;
        for (int shift = 0; shift < 64; shift += 16)
            m_key += static_cast<char16_t>(static_cast<uint64_t>(number) >> shift);
        if (f.code != IndexTextFindingCode::TextTooLong)
            m_key += text.substr(static_cast<std::size_t>(f.start - 1),
                                 static_cast<std::size_t>(f.end - f.start + 1));
        if (const auto hit = m_messages.find(m_key); hit != m_messages.end())
            return hit->second;
        if (m_messages.size() >= kSize)
            m_messages.clear();
        return m_messages.emplace(m_key, toUtf8(IndexTextFindingMessage(f, text, language)))
            .first->second;
    }

private:
    static constexpr std::size_t kSize = 4096;
    std::u16string m_key;
    std::unordered_map<std::u16string, std::string> m_messages;
};

void checkPiece(std::string_view data, Piece& piece, const Settings& settings) {
    thread_local MessageCache messages;
    std::u16string text;
    int64_t line = piece.firstLine;
    int64_t number = piece.firstText;
    // Characters before the text on its first line: NUL-separated texts share lines.
    int64_t before = piece.firstColumn;
    std::size_t pos = piece.begin;
    while (pos < piece.end) {
        const void* hit = std::memchr(data.data() + pos, settings.separator, piece.end - pos);
        const std::size_t stop =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data.data()) : piece.end;
        std::string_view bytes = data.substr(pos, stop - pos);
        pos = hit ? stop + 1 : piece.end;
        if (settings.separator == '\n' && bytes.ends_with('\r'))
            bytes.remove_suffix(1); // a Windows line end
        if (const std::optional<std::size_t> bad = decodeUtf8(bytes, text)) {
            piece.failure = settings.displayName + ":" + std::to_string(line) +
                            ": the text is not " + "valid UTF-8 (byte " + std::to_string(*bad + 1) +
                            " of text " + std::to_string(number) + ")";
            return;
        }
        const std::vector<IndexTextFinding> findings = CheckIndexText(text, settings.context);
        // Line and column of each finding; a NUL-separated text may span lines.
        int64_t findingLine = line;
        int64_t lineStart = -before; // where the finding's line starts, relative to the text
        std::size_t scanned = 0;
        for (const IndexTextFinding& f : findings) {
            const auto at = static_cast<std::size_t>(f.start - 1);
            for (; scanned < at; ++scanned)
                if (text[scanned] == u'\n') {
                    ++findingLine;
                    lineStart = static_cast<int64_t>(scanned) + 1;
                }
            const int64_t column = static_cast<int64_t>(at) - lineStart + 1;
            const std::string& message = messages.get(f, text, settings.language);
            if (settings.json) {
                if (!piece.out.empty())
                    piece.out += ",\n";
                Json object = {{"file", settings.displayName},
                               {"line", findingLine},
                               {"column", column},
                               {"text", number},
                               {"start", f.start},
                               {"end", f.end},
                               {"severity", IndexTextSeverityName(f.severity)},
                               {"code", IndexTextFindingName(f.code)},
                               {"message", message}};
                piece.out += jsonLine(object);
            } else {
                piece.out += settings.displayName;
                piece.out += ':';
                appendNumber(piece.out, findingLine);
                piece.out += ':';
                appendNumber(piece.out, column);
                piece.out += ": ";
                piece.out += IndexTextSeverityName(f.severity);
                piece.out += ": ";
                piece.out += IndexTextFindingName(f.code);
                piece.out += ": ";
                piece.out += message;
                piece.out += '\n';
            }
            piece.found = true;
        }
        if (settings.separator == '\n') {
            ++line;
        } else {
            const std::size_t lastBreak = text.rfind(u'\n');
            line += std::count(text.begin(), text.end(), u'\n');
            // The NUL after the text counts as a character of the line.
            before = lastBreak == std::u16string::npos
                         ? before + static_cast<int64_t>(text.size()) + 1
                         : static_cast<int64_t>(text.size() - lastBreak - 1) + 1;
        }
        ++number;
    }
}

// The number of UTF-16 characters that the UTF-8 `bytes` hold.
int64_t utf16Length(std::string_view bytes) {
    int64_t n = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        n += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return n;
}

// Cuts `data` into pieces of about `size` bytes that end after a separator.
std::vector<Piece> cut(std::string_view data, char separator, std::size_t size) {
    std::vector<Piece> pieces;
    std::size_t begin = 0;
    while (begin < data.size()) {
        std::size_t end = std::min(data.size(), begin + size);
        if (end < data.size()) {
            const void* hit = std::memchr(data.data() + end, separator, data.size() - end);
            end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data.data()) + 1
                      : data.size();
        }
        Piece piece;
        piece.begin = begin;
        piece.end = end;
        pieces.push_back(std::move(piece));
        begin = end;
    }
    return pieces;
}

// Runs `work(i)` for every i below `count` on up to `threads` threads.
template <typename Work> void parallel(std::size_t count, unsigned threads, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads && t < count; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;)
                work(i);
        });
    for (std::thread& t : pool)
        t.join();
}

// Checks the pieces on up to `threads` threads while `write` takes them in order as they are
// done, so that writing overlaps checking and no piece's output waits for the last one.
template <typename Write>
void checkInOrder(std::string_view data, std::vector<Piece>& pieces, const Settings& settings,
                  unsigned threads, const Write& write) {
    std::mutex mutex;
    std::condition_variable doneChanged;
    std::vector<char> done(pieces.size(), 0);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t i; !stop && (i = next++) < pieces.size();) {
            try {
                checkPiece(data, pieces[i], settings);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            const std::lock_guard lock(mutex);
            done[i] = 1;
            doneChanged.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads && t < pieces.size(); ++t)
        pool.emplace_back(work);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        {
            std::unique_lock lock(mutex);
            doneChanged.wait(lock, [&] { return done[i] || failure; });
            if (failure)
                break;
        }
        if (!write(pieces[i])) {
            stop = true;
            break;
        }
        std::string().swap(pieces[i].out);
    }
    stop = true;
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Checks one input; false after an input error was reported.
bool checkInput(std::string_view data, const Settings& settings, bool& found, bool& first) {
    // Small inputs need no threads; large ones are cut into many pieces so that the cores stay
    // busy while the output is written in order.
    constexpr std::size_t kPieceSize = 256 * 1024;
    std::vector<Piece> pieces = cut(data, settings.separator, kPieceSize);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());

    // The line, text and (for NUL-separated texts) column at which each piece starts.
    std::vector<int64_t> lines(pieces.size()), texts(pieces.size()), tails(pieces.size());
    parallel(pieces.size(), threads, [&](std::size_t i) {
        const std::string_view bytes =
            data.substr(pieces[i].begin, pieces[i].end - pieces[i].begin);
        lines[i] = std::count(bytes.begin(), bytes.end(), '\n');
        texts[i] =
            settings.separator == '\n' ? lines[i] : std::count(bytes.begin(), bytes.end(), '\0');
        if (settings.separator != '\n') {
            const std::size_t lastBreak = bytes.rfind('\n');
            tails[i] = utf16Length(
                lastBreak == std::string_view::npos ? bytes : bytes.substr(lastBreak + 1));
        }
    });
    int64_t line = 1;
    int64_t text = 1;
    int64_t column = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].firstLine = line;
        pieces[i].firstText = text;
        pieces[i].firstColumn = column;
        line += lines[i];
        text += texts[i];
        column = lines[i] > 0 ? tails[i] : column + tails[i];
    }

    bool ok = true;
    checkInOrder(data, pieces, settings, threads, [&](const Piece& piece) {
        if (settings.json && !piece.out.empty()) {
            std::cout << (first ? "\n" : ",\n");
            first = false;
        }
        std::cout << piece.out;
        found = found || piece.found;
        if (piece.failure.empty())
            return true;
        if (settings.json)
            std::cout << (first ? "]\n" : "\n]\n");
        fail("check: " + oneLine(piece.failure));
        return ok = false;
    });
    return ok;
}

} // namespace

int cmdCheck(const Invocation& run) {
    Settings settings;
    settings.separator = run.nulSeparated ? '\0' : '\n';
    settings.json = run.json;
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
    bool found = false;
    bool first = true;
    if (settings.json)
        std::cout << '[';
    for (const std::string& file : files) {
        std::string problem;
        const std::optional<std::string> data = readInput(file, problem);
        if (!data) {
            if (settings.json)
                std::cout << (first ? "]\n" : "\n]\n");
            return fail("check: can't read " + krsdlg::quoted(file) + ": " + problem);
        }
        settings.displayName = file == "-" ? "<stdin>" : file;
        if (!checkInput(*data, settings, found, first))
            return 2;
    }
    if (settings.json)
        std::cout << (first ? "]\n" : "\n]\n");
    return found ? 1 : 0;
}

} // namespace krsdlg
