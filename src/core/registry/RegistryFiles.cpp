// The registry file on disk: where it is, reading it, replacing it atomically, and serialised
// updates.
#include "core/registry/RegistryStore.h"
#include "core/registry/RegistryTree.h"

#include <algorithm>

#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace KRSCommonDialog::registry {

namespace {

[[noreturn]] void fileError(const fs::path& file, const std::string& what, int error) {
    throw AutomationError(kFileAccessError,
                          "Registry file " + file.string() + ": " + what +
                              (error ? std::string(": ") + std::strerror(error) : std::string()));
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file a write replaces: symbolic links are followed, also to a target that does not exist
// yet, so that a linked settings file stays linked.
fs::path replaceTarget(const fs::path& file) {
    constexpr int kMostLinks = 40; // as the kernel allows
    fs::path path = file;
    for (int hops = 0; hops < kMostLinks; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return path;
        const fs::path link = fs::read_symlink(path, error);
        if (error)
            fileError(file, "its symbolic link can't be read (" + error.message() + ")", 0);
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    fileError(file, "can't be resolved", ELOOP);
}

fs::path folderOf(const fs::path& file) {
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

std::string temporaryPrefix(const fs::path& target) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + std::string at -O3.
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += ".tmp";
    return prefix;
}

bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Removes the temporary files ".NAME.tmpPID-N" of writers that were killed: those whose process
// no longer exists. Best effort: what can't be removed is left for the next write.
void removeStaleTemporaries(const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) ||
            !allDigits(rest.substr(dash + 1)))
            continue;
        pid_t pid = 0;
        const auto [stop, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (ec != std::errc() || stop != rest.data() + dash || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // alive, or not ours to judge
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(it->path().c_str());
    }
}

std::optional<fs::path> envPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> xdgLocation() {
    auto config = envPath("XDG_CONFIG_HOME");
    if (!config || !config->is_absolute()) {
        const auto home = envPath("HOME");
        if (!home)
            return std::nullopt;
        config = *home / ".config";
    }
    return *config / "korvana" / "registry.reg";
}

bool present(const fs::path& file) {
    std::error_code error;
    const bool found = fs::exists(file, error);
    // Something there that can't even be looked at counts as present, so that reading it
    // reports the error instead of silently falling back to another file.
    return found || (error && error != std::errc::no_such_file_or_directory &&
                     error != std::errc::not_a_directory);
}

} // namespace

namespace {

// Reads the rest of `fd` into `buffer` from its start, as bytes; the bytes read. `buffer` starts
// one unit larger than the file claims, which shows that the file did not grow meanwhile.
template <typename Buffer>
size_t readRest(int fd, Buffer& buffer, const fs::path& file,
                const std::function<void()>& tooLarge) {
    constexpr size_t kUnit = sizeof(typename Buffer::value_type);
    size_t filled = 0;
    while (true) {
        if (filled == buffer.size() * kUnit) {
            if (filled > kMaxFileSize)
                tooLarge(); // it grew while being read
            buffer.resize(std::min<size_t>(kMaxFileSize + 1, filled + 65536) / kUnit + 1);
        }
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(buffer.data()) + filled,
                                 buffer.size() * kUnit - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fileError(file, "can't be read", errno);
        }
        if (n == 0)
            return filled;
        filled += static_cast<size_t>(n);
    }
}

// What a file is at one moment, as far as telling that another program wrote it goes.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileState& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileState stateOf(const struct stat& info) {
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The state of the file a path names now (links followed).
FileState currentState(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0)
        return stateOf(info);
    if (errno == ENOENT)
        return {};
    fileError(file, "can't be looked at", errno);
}

FileState stateOf(const Fd& fd, const fs::path& file) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fileError(file, "can't be read", errno);
    return stateOf(info);
}

// The text of the open registry file `fd` from its start, read straight into the buffer the
// reader keeps, so that a settings file is read at its own size (UTF-16 too); `state` receives
// what the file was when read.
std::shared_ptr<RegistryStore::Source> readFrom(const Fd& fd, const fs::path& file,
                                                FileState& state) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fileError(file, "can't be read", errno);
    if (!S_ISREG(info.st_mode))
        fileError(file, "is not a regular file", 0);
    state = stateOf(info);
    const std::function<void()> tooLarge = [&file] {
        fileError(file,
                  "is larger than " + std::to_string(kMaxFileSize >> 20) +
                      " MiB, the most a registry file may hold",
                  0);
    };
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > kMaxFileSize)
        tooLarge();
    char bom[2] = {};
    if (size >= 2 && ::pread(fd.get(), bom, 2, 0) == 2 && bom[0] == '\xFF' && bom[1] == '\xFE' &&
        ::lseek(fd.get(), 2, SEEK_SET) == 2) {
        std::u16string units(static_cast<size_t>(size - 2) / 2 + 1, u'\0');
        const size_t bytes = readRest(fd.get(), units, file, tooLarge);
        units.resize(bytes / 2);
        if constexpr (std::endian::native == std::endian::big)
            for (auto& unit : units)
                unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
        return readUtf16Source(std::move(units), bytes % 2 != 0, file.string());
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0)
        fileError(file, "can't be read", errno);
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    bytes.resize(readRest(fd.get(), bytes, file, tooLarge));
    return readSource(std::move(bytes), file.string());
}

// Opens `file` into `fd` and reads it; nothing (and `state` not existing) when it does not
// exist.
std::shared_ptr<RegistryStore::Source> readFile(const fs::path& file, Fd& fd, FileState& state) {
    // O_NONBLOCK so that a FIFO in its place can't block the open; it is refused in readFrom().
    fd.reset(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            state = {};
            return nullptr;
        }
        fileError(file, "can't be opened", errno);
    }
    return readFrom(fd, file, state);
}

std::shared_ptr<RegistryStore::Source> readFile(const fs::path& file) {
    Fd fd;
    FileState state;
    return readFile(file, fd, state);
}

std::string octalMode(mode_t mode) {
    std::string out = "0000";
    for (int i = 3; i >= 0; --i, mode >>= 3)
        out[static_cast<size_t>(i)] = static_cast<char>('0' + (mode & 7));
    return out;
}

// Writes `bytes` to a temporary file beside `file` and renames it over `file`, unless
// `stillCurrent` (called right before the rename) says that the file changed since it was read:
// then nothing is replaced and the result is false. `written` receives the state of the file
// written. Errors name the file and leave it as it was.
bool replaceFile(const fs::path& file, const std::string& bytes,
                 const std::function<bool()>& stillCurrent, FileState* written) {
    // Readers refuse a larger file, so writing one would lock every reader out.
    if (bytes.size() > kMaxFileSize)
        fileError(file,
                  "the update would make it " + std::to_string(bytes.size()) +
                      " bytes, larger than " + std::to_string(kMaxFileSize >> 20) +
                      " MiB, the most a registry file may hold; it is left as it was",
                  0);
    const fs::path target = replaceTarget(file);
    // Owner, group and permissions of the file it replaces. Its owner's write permission is
    // checked here, not by access(): root may write anything, and a file whose owner made it
    // read-only is not to be rewritten behind their back.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing && (old.st_mode & S_IWUSR) == 0)
        fileError(file,
                  "is write-protected (mode " + octalMode(old.st_mode & 07777) +
                      "): its owner removed the write permission, so it is not changed",
                  0);
    const fs::path folder = folderOf(target);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        fileError(file, "its folder can't be created (" + error.message() + ")", 0);

    const std::string prefix = temporaryPrefix(target);
    removeStaleTemporaries(folder, prefix);
    static std::atomic<unsigned> counter{0};
    fs::path temporary;
    Fd fd;
    for (int attempt = 0; fd.get() < 0; ++attempt) {
        temporary =
            folder / (prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() < 0 && (errno != EEXIST || attempt > 100))
            fileError(file, "a temporary file can't be created in " + folder.string(), errno);
    }
    const auto discard = [&](const std::string& what) {
        const int saved = errno;
        fd.reset();
        ::unlink(temporary.c_str());
        fileError(file, what, saved);
    };
    // Set before the contents go in. Only root may give a file away; anyone else's new file is
    // theirs, as the system has it.
    if (replacing) {
        struct stat mine {};
        if (::fstat(fd.get(), &mine) == 0 &&
            (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            ::fchown(fd.get(), old.st_uid, old.st_gid) != 0 && ::geteuid() == 0)
            discard("its owner and group can't be kept");
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0)
            discard("its permissions can't be kept");
    }
    if (!writeAll(fd.get(), bytes))
        discard("can't be written");
    if (::fsync(fd.get()) != 0)
        discard("can't be written to disk");
    if (written)
        *written = stateOf(fd, file);
    if (::close(fd.release()) != 0)
        discard("can't be written");
    if (stillCurrent && !stillCurrent()) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        discard("can't be replaced");
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get()); // make the rename durable; the data is safe either way
    return true;
}

} // namespace

RegistryStore RegistryStore::load(const fs::path& file) {
    auto source = readFile(file);
    return source ? fromSource(std::move(source)) : RegistryStore();
}

std::optional<RegValue> readValue(const fs::path& file, std::u16string_view keyPath,
                                  std::u16string_view name) {
    splitPathOrThrow(keyPath);
    const auto source = readFile(file);
    return source ? findValue(*source, keyPath, name) : std::nullopt;
}

std::optional<RegValue> readCurrentValue(std::u16string_view keyPath, std::u16string_view name) {
    splitPathOrThrow(keyPath);
    const auto file = readLocation();
    return file ? readValue(*file, keyPath, name) : std::nullopt;
}

void RegistryStore::save(const fs::path& file) const {
    replaceFile(file, serialize(), nullptr, nullptr);
}

std::optional<fs::path> readLocation() {
    if (auto file = envPath("KORVANA_REGISTRY"))
        return file;
    if (auto file = xdgLocation(); file && present(*file))
        return file;
    fs::path system = "/etc/korvana/registry.reg";
    if (present(system))
        return system;
    return std::nullopt;
}

fs::path writeLocation() {
    if (auto file = envPath("KORVANA_REGISTRY"))
        return *file;
    if (auto file = xdgLocation())
        return *file;
    throw AutomationError(kFileAccessError,
                          "No place for the registry file: neither KORVANA_REGISTRY nor "
                          "XDG_CONFIG_HOME nor HOME is set");
}

RegistryStore loadCurrent() {
    const auto file = readLocation();
    return file ? RegistryStore::load(*file) : RegistryStore();
}

void updateCurrent(const std::function<void(RegistryStore&)>& change) {
    updateFile(writeLocation(), readLocation(), change);
}

void updateFile(const fs::path& target, const std::optional<fs::path>& seed,
                const std::function<void(RegistryStore&)>& change) {
    const fs::path folder = folderOf(replaceTarget(target));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        fileError(target, "its folder can't be created (" + error.message() + ")", 0);
    // The lock is on the folder, since the rename replaces the file itself.
    Fd lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.get() < 0)
        fileError(target, "its folder can't be opened", errno);
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            fileError(target, "its folder can't be locked", errno);

    // Other programs (an editor, a deployment script) write the file without that lock. So the
    // file is replaced only while it is still the one read, checked right before the rename;
    // when it changed, the update is made again on what it holds now. A write in the moment
    // between that check and the rename lands in the file replaced, which is still open here: it
    // is seen after the rename, and the update is made again on that file's contents. What
    // stays open is a program that keeps the file open and writes into it after this update
    // has replaced it (an open file is not the name's file any longer), and a rewrite that keeps
    // size and modification time alike within the file system's clock resolution.
    constexpr int kMostAttempts = 20;
    Fd read;            // the file whose contents the update starts from
    FileState expected; // what `target` is while nobody else wrote it
    bool again = false; // make the update again on the replaced file still open in `read`
    for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
        FileState readState;
        std::shared_ptr<RegistryStore::Source> source;
        if (again) {
            source = readFrom(read, target, readState);
        } else {
            source = readFile(target, read, readState);
            expected = readState;
        }
        RegistryStore store;
        if (source || !seed) {
            store = source ? RegistryStore::deferred(std::move(source)) : RegistryStore();
        } else {
            store = RegistryStore::load(*seed);
            store.setFormat(FileFormat{}); // a new file, whatever the system file's format
        }
        change(store);
        const auto unchanged = [&] { return read.get() < 0 || stateOf(read, target) == readState; };
        FileState written;
        if (!replaceFile(
                target, store.serialize(),
                [&] { return currentState(target) == expected && unchanged(); }, &written)) {
            if (again && !(currentState(target) == expected))
                fileError(target,
                          "another program wrote to it twice while it was being updated; what it "
                          "wrote first may be missing from it",
                          0);
            continue; // changed since it was read: read anew (the replaced file, when again)
        }
        if (unchanged())
            return;
        expected = written;
        again = true;
    }
    fileError(
        target,
        "another program kept writing to it while it was being updated (" +
            std::to_string(kMostAttempts) + " attempts); " +
            (again ? "what it wrote meanwhile may be missing from it" : "the update was not made"),
        0);
}

} // namespace KRSCommonDialog::registry
