// Where the registry file lives, loading it, and saving it atomically.
#include "core/registry/RegistryStore.h"

#include "Failures.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::registry;
namespace fs = std::filesystem;

namespace {

const std::string kLcidFile = "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
                              "\"LCID\"=dword:00000409\r\n";
// The key of kLcidFile's section without the brackets. The two must stay the same, or the lookups
// of LCID would find nothing.
const std::u16string kLanguageKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0";

// A file that can't be opened gives an empty string rather than an error, so comparing with
// non-empty expected bytes also catches a missing file.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates missing parent folders and replaces earlier contents. The temporary stream is closed at
// the end of its statement, so the bytes can be read as soon as the function returns.
void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Appends as another program does: open, write once, close.
void appendLine(const fs::path& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);
}

// Sorted because directory iteration has no defined order. Names starting with a dot are included,
// which is how the tests notice temporary files left behind.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh temporary folder, with HOME, XDG_CONFIG_HOME and KORVANA_REGISTRY cleared for the test
// and restored afterwards.
class RegistryFiles : public testing::Test {
protected:
    // Replaces a value that is already set. The environment belongs to the whole process, so call
    // this before starting threads that read it.
    static void set(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }

    const krstest::TemporaryFolder m_folder{"krs-registry-files"};
    // A reference into m_folder, which therefore has to be declared first. Members are destroyed
    // in reverse order, so the environment is restored before the folder goes.
    const fs::path& m_dir = m_folder.path();
    const krstest::ScopedEnvironment m_cleared{
        krstest::ScopedEnvironment::Changes{{"HOME", std::nullopt},
                                            {"XDG_CONFIG_HOME", std::nullopt},
                                            {"KORVANA_REGISTRY", std::nullopt}}};
};

TEST_F(RegistryFiles, ExplicitFileWinsEvenWhenMissing) {
    const fs::path xdgFile = m_dir / "cfg/korvana/registry.reg";
    // The competitor: a valid user file that would be found if the explicit setting were passed
    // over for not existing.
    writeFile(xdgFile, kLcidFile);
    set("XDG_CONFIG_HOME", m_dir / "cfg");
    set("KORVANA_REGISTRY", m_dir / "nowhere/registry.reg");

    EXPECT_EQ(readLocation(), m_dir / "nowhere/registry.reg");
    EXPECT_EQ(writeLocation(), m_dir / "nowhere/registry.reg");
    // Empty rather than an error, and without the LCID of the XDG file, so loading doesn't fall
    // back either.
    EXPECT_TRUE(loadCurrent().empty());
}

TEST_F(RegistryFiles, UserFileUnderXdgConfigHomeOrHome) {
    // GIVEN a user file under HOME/.config and another under XDG_CONFIG_HOME
    const fs::path homeFile = m_dir / "home/.config/korvana/registry.reg";
    const fs::path xdgFile = m_dir / "cfg/korvana/registry.reg";
    writeFile(homeFile, kLcidFile);
    set("HOME", m_dir / "home");
    // XDG_CONFIG_HOME is still unset here, so the folder is derived from HOME alone.
    EXPECT_EQ(readLocation(), homeFile);
    EXPECT_EQ(writeLocation(), homeFile);
    EXPECT_EQ(loadCurrent().value(kLanguageKey, u"LCID"), RegValue::dword(0x409));

    // A relative XDG_CONFIG_HOME is ignored.
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(readLocation(), homeFile);

    // XDG_CONFIG_HOME decides where writes go, and where reads come from once the file exists.
    set("XDG_CONFIG_HOME", m_dir / "cfg");
    EXPECT_EQ(writeLocation(), xdgFile);
    // The XDG file doesn't exist yet. The test only rules out the file under HOME, because what
    // remains depends on whether this machine has a system file under /etc.
    EXPECT_NE(readLocation(), homeFile);
    writeFile(xdgFile, kLcidFile);
    EXPECT_EQ(readLocation(), xdgFile);
}

TEST_F(RegistryFiles, NoFileAnywhere) {
    set("HOME", m_dir / "home");
    const fs::path system = "/etc/korvana/registry.reg";
    // The test can't control /etc, so it accepts either state of the machine: the system file
    // where there is one, otherwise no location at all.
    if (fs::exists(system))
        EXPECT_EQ(readLocation(), system);
    else
        EXPECT_EQ(readLocation(), std::nullopt);
    // The write location is given although neither the file nor its folders exist, and it stays
    // the user's even where reads come from /etc.
    EXPECT_EQ(writeLocation(), m_dir / "home/.config/korvana/registry.reg");

    // With HOME gone as well as XDG_CONFIG_HOME and KORVANA_REGISTRY, nothing is left to derive a
    // user file from, so asking where to write has to fail.
    unsetenv("HOME");
    const auto error = krstest::failureOf([&] { (void)writeLocation(); });
    EXPECT_HRESULT(error.hresult(), kFileAccessError);
}

TEST_F(RegistryFiles, LoadCurrentReadsTheFileAnew) {
    const fs::path file = m_dir / "registry.reg";
    set("KORVANA_REGISTRY", file);
    writeFile(file, kLcidFile);
    EXPECT_EQ(loadCurrent().value(kLanguageKey, u"LCID"), RegValue::dword(0x409));
    // Differs from the first version in more than the number: older header, bare line feeds, the
    // short root name HKLM and a dword of three digits. The lookup below still uses the full root
    // name and gets 0x407, so both spellings lead to the same key.
    writeFile(file, "REGEDIT4\n[HKLM\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\n\"LCID\"=dword:407\n");
    EXPECT_EQ(loadCurrent().value(kLanguageKey, u"LCID"), RegValue::dword(0x407));
}

TEST_F(RegistryFiles, UnreadableOrMalformedFileIsAnErrorNamingIt) {
    // Tests run as root, so a folder in place of the file is what makes reading fail.
    const fs::path folder = m_dir / "registry.reg";
    fs::create_directories(folder);
    set("KORVANA_REGISTRY", folder);
    const auto unreadable = krstest::failureOf([&] { (void)loadCurrent(); });
    EXPECT_HRESULT(unreadable.hresult(), kFileAccessError);
    EXPECT_NE(unreadable.description().find(folder.string()), std::string::npos)
        << unreadable.description();

    const fs::path bad = m_dir / "bad.reg";
    writeFile(bad, kLcidFile + "\"Broken\"=dword:xyz\r\n");
    const auto malformed = krstest::failureOf([&] { (void)RegistryStore::load(bad); });
    EXPECT_HRESULT(malformed.hresult(), kSyntaxError);
    EXPECT_NE(malformed.description().find(bad.string() + ", line 5: "), std::string::npos)
        << malformed.description();
}

TEST_F(RegistryFiles, SaveCreatesFoldersAndKeepsPermissions) {
    RegistryStore store = RegistryStore::parse(kLcidFile, "lcid.reg");
    const fs::path file = m_dir / "a/b/registry.reg";
    store.save(file);
    const std::string bytes = readFile(file);
    EXPECT_EQ(bytes, kLcidFile); // as it was read, byte for byte
    EXPECT_TRUE(RegistryStore::load(file) == store);

    // 0640 differs from the 0644 a new file gets under the common umask 022, so a save that
    // replaced the file without copying its mode would show.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    store.setValue(kLanguageKey, u"ProjectDatabase", RegValue::string(u"/srv/project.db"));
    store.save(file);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(folderEntries(m_dir / "a/b"), std::vector<std::string>{"registry.reg"});
}

// Renaming a new file onto the link's own name would put a plain file in its place and leave the
// target unchanged. That is why the test checks both that the link is still there and that the
// target has the new value.
TEST_F(RegistryFiles, SaveThroughASymbolicLinkKeepsTheLink) {
    const fs::path target = m_dir / "real/registry.reg";
    writeFile(target, kLcidFile);
    const fs::path link = m_dir / "link.reg";
    fs::create_symlink(target, link);
    RegistryStore store = RegistryStore::load(link);
    store.setValue(kLanguageKey, u"LCID", RegValue::dword(0x407));
    store.save(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(RegistryStore::load(target).value(kLanguageKey, u"LCID"), RegValue::dword(0x407));
}

TEST_F(RegistryFiles, SaveIntoAnImpossibleFolderFailsNamingTheFile) {
    // A plain file where the parent folder should be makes creating the folder fail, for root too.
    // It must not be removed to make way, which the last check on it shows.
    writeFile(m_dir / "plain", "not a folder");
    const fs::path file = m_dir / "plain/registry.reg";
    const auto error =
        krstest::failureOf([&] { RegistryStore::parse(kLcidFile, "lcid.reg").save(file); });
    EXPECT_HRESULT(error.hresult(), kFileAccessError);
    EXPECT_NE(error.description().find(file.string()), std::string::npos) << error.description();
    EXPECT_EQ(readFile(m_dir / "plain"), "not a folder");

    // A folder in place of the file can't be replaced, and no temporary file is left behind.
    fs::create_directories(m_dir / "taken/registry.reg/inside");
    EXPECT_THROW(RegistryStore().save(m_dir / "taken/registry.reg"), AutomationError);
    EXPECT_EQ(folderEntries(m_dir / "taken"), std::vector<std::string>{"registry.reg"});
}

TEST_F(RegistryFiles, FailedWriteLeavesTheOldFileUntouched) {
    // GIVEN an old file, and a file size limit that the new contents exceed (this fails writes
    // even for root)
    const fs::path file = m_dir / "registry.reg";
    writeFile(file, kLcidFile);
    RegistryStore store = RegistryStore::load(file);
    // In the file each byte becomes two hex digits and a separator, so 4096 bytes take over 12 KB,
    // far beyond the 1024 byte limit set below, while the old file fits within it.
    store.setValue(kLanguageKey, u"Big", RegValue::binary(std::vector<uint8_t>(4096, 0x55)));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error that save() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = krstest::failureOf([&] { store.save(file); });
    // The limit and the handler are restored before the first check on the result, because a
    // failing ASSERT returns from the test at once and would leave both in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_NE(error.hresult(), hr::S_OK) << "saved beyond the size limit";
    EXPECT_HRESULT(error.hresult(), kFileAccessError);
    EXPECT_NE(error.description().find(file.string()), std::string::npos);
    EXPECT_EQ(readFile(file), kLcidFile);
    EXPECT_EQ(folderEntries(m_dir), std::vector<std::string>{"registry.reg"}); // no leftovers
}

TEST_F(RegistryFiles, UpdateCurrentChangesOnlyWhatItIsAsked) {
    const fs::path file = m_dir / "registry.reg";
    set("KORVANA_REGISTRY", file);
    writeFile(file, kLcidFile);
    updateCurrent([](RegistryStore& store) {
        // An empty value name means the key's default value, which the file writes as @.
        store.setValue(u"HKCR\\KRSCommonDialog.Global", u"", RegValue::string(u"Global"));
    });
    const auto store = loadCurrent();
    EXPECT_EQ(store.value(kLanguageKey, u"LCID"), RegValue::dword(0x409));
    EXPECT_EQ(store.value(u"HKCR\\KRSCommonDialog.Global", u""), RegValue::string(u"Global"));

    // A change that fails leaves the file as it was.
    const std::string before = readFile(file);
    // The callback first deletes the whole root and then throws, so the store in memory has
    // already changed. The file stays as it was only if nothing is written until the callback has
    // returned.
    EXPECT_THROW(updateCurrent([](RegistryStore& s) {
                     s.deleteKey(u"HKLM");
                     throw AutomationError(hr::E_FAIL, "changed my mind");
                 }),
                 AutomationError);
    EXPECT_EQ(readFile(file), before);
}

TEST_F(RegistryFiles, FirstWriteStartsFromTheSystemFile) {
    const fs::path system = m_dir / "etc/registry.reg";
    const fs::path user = m_dir / "home/.config/korvana/registry.reg";
    writeFile(system, kLcidFile);
    // The user file and its folders don't exist yet, so the callback gets the contents of the
    // system file, and the result goes to the user file only.
    updateFile(user, system,
               [](RegistryStore& s) { s.setValue(u"HKCU\\A", u"v", RegValue::dword(1)); });
    const auto store = RegistryStore::load(user);
    EXPECT_EQ(store.value(kLanguageKey, u"LCID"), RegValue::dword(0x409));
    EXPECT_EQ(store.value(u"HKCU\\A", u"v"), RegValue::dword(1));
    EXPECT_EQ(readFile(system), kLcidFile);

    // Once the user file exists it is the one changed.
    writeFile(system, "REGEDIT4\r\n");
    // The system file now holds no keys. If this update started from it again, LCID would be
    // missing from the user file.
    updateFile(user, system,
               [](RegistryStore& s) { s.setValue(u"HKCU\\A", u"w", RegValue::dword(2)); });
    EXPECT_EQ(RegistryStore::load(user).value(kLanguageKey, u"LCID"), RegValue::dword(0x409));
}

// Each of the 4 threads adds 1 to the counter 10 times. Reading the file, changing it and saving
// it must be one indivisible step: if two threads both read 7, both would write 8 and the total
// would end below 40.
TEST_F(RegistryFiles, ConcurrentUpdatesLoseNothing) {
    set("KORVANA_REGISTRY", m_dir / "registry.reg");
    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kRounds; ++i)
                updateCurrent([](RegistryStore& s) {
                    const auto v = s.value(u"HKCU\\Counter", u"n");
                    // The first update finds no file and so no value, and starts the count at 1.
                    s.setValue(u"HKCU\\Counter", u"n",
                               RegValue::dword(static_cast<uint32_t>(v ? v->number + 1 : 1)));
                });
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(loadCurrent().value(u"HKCU\\Counter", u"n"), RegValue::dword(kThreads * kRounds));
}

TEST_F(RegistryFiles, OnlyRegularFilesOfSaneSizeAreRead) {
    // A FIFO would block the open, /dev/zero would read until memory runs out, a sparse file
    // claims more than the store reads.
    const fs::path fifo = m_dir / "fifo.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = m_dir / "huge.reg";
    writeFile(huge, kLcidFile);
    // One byte over the limit. Extending the file this way adds a hole of zeros instead of written
    // data, so the test needs hardly any disk space.
    fs::resize_file(huge, kMaxFileSize + 1);
    const std::pair<fs::path, const char*> rows[] = {
        {fifo, "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {huge, "is larger than 64 MiB, the most a registry file may hold"},
    };
    for (const auto& [file, what] : rows) {
        SCOPED_TRACE(file);
        // The init-capture gives the structured binding a name of its own, since before C++20 a
        // lambda can't capture such a binding directly.
        const auto error = krstest::failureOf([&path = file] { (void)RegistryStore::load(path); });
        EXPECT_HRESULT(error.hresult(), kFileAccessError);
        EXPECT_EQ(error.description(), "Registry file " + file.string() + ": " + what);
    }
}

TEST_F(RegistryFiles, ReadingOneValueChecksTheFileAsLoadingIt) {
    const fs::path file = m_dir / "registry.reg";
    EXPECT_EQ(readValue(file, kLanguageKey, u"LCID"), std::nullopt); // no file: no value
    // The second LCID, under another key, has the value 1. A reader that matched the value name
    // without minding the section could return it instead of 0x409.
    writeFile(file, kLcidFile + "[HKEY_CURRENT_USER\\Later]\r\n\"LCID\"=dword:1\r\n");
    // Asked for in lower case, since value names match regardless of case.
    EXPECT_EQ(readValue(file, kLanguageKey, u"lcid"), RegValue::dword(0x409));
    EXPECT_EQ(readValue(file, kLanguageKey, u"Missing"), std::nullopt);
    set("KORVANA_REGISTRY", file);
    EXPECT_EQ(readCurrentValue(kLanguageKey, u"LCID"), RegValue::dword(0x409));

    // What load() refuses, a single value's read refuses with the same message.
    const fs::path fifo = m_dir / "fifo.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = m_dir / "huge.reg";
    writeFile(huge, kLcidFile);
    fs::resize_file(huge, kMaxFileSize + 1);
    const fs::path late = m_dir / "late.reg";
    // The broken line comes after the wanted value. A reader that stopped at the first match would
    // return 0x409 and miss the error, so readValue() has to check the file to its end.
    writeFile(late, kLcidFile + "[HKEY_CURRENT_USER\\Z]\r\n\"x\"=dword:nope\r\n");
    for (const fs::path& bad : {fifo, huge, late, fs::path("/dev/zero")}) {
        SCOPED_TRACE(bad);
        std::string loadError;
        try {
            (void)RegistryStore::load(bad);
        } catch (const AutomationError& e) {
            loadError = e.description();
        }
        // Without this, a file that load() accepted would leave nothing to compare the second
        // message with.
        ASSERT_FALSE(loadError.empty());
        try {
            (void)readValue(bad, kLanguageKey, u"LCID");
            ADD_FAILURE() << "read it";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.description(), loadError);
        }
    }
    // An unknown root key is an error in the request itself, unlike a missing value or file, which
    // gives nullopt.
    EXPECT_THROW((void)readValue(file, u"HKEY_NOWHERE\\A", u"x"), AutomationError);
}

TEST_F(RegistryFiles, SaveThroughADanglingLinkCreatesItsTarget) {
    const fs::path link = m_dir / "link.reg";
    // The target has to be resolved against m_dir, not the process's working folder. The folder
    // "real" doesn't exist yet either, so saving must create it as well as the file.
    fs::create_symlink("real/registry.reg", link); // relative to the link's folder
    updateFile(link, std::nullopt,
               [](RegistryStore& s) { s.setValue(kLanguageKey, u"LCID", RegValue::dword(0x407)); });
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(RegistryStore::load(m_dir / "real/registry.reg").value(kLanguageKey, u"LCID"),
              RegValue::dword(0x407));
}

TEST_F(RegistryFiles, SaveRemovesTheTemporaryFilesOfKilledWriters) {
    // GIVEN the leftovers of a writer that is gone, and files that are not such leftovers
    const pid_t child = fork();
    // _exit ends the child without running the exit handlers and buffer flushes it inherited from
    // the test process.
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child stays a zombie whose process id still counts as
    // existing. Only after this is the id really that of a writer that is gone.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // The pattern is a dot, the name of the registry file, ".tmp", the writer's process id, a
    // hyphen and a number. With child 5000 this is ".registry.reg.tmp5000-7".
    const std::string dead = ".registry.reg.tmp" + std::to_string(child) + "-7";
    const std::vector<std::string> kept = {
        ".registry.reg.tmp1-0",                                    // pid 1 runs
        ".registry.reg.tmp" + std::to_string(getpid()) + "-99999", // this process's own
        ".registry.reg.tmpx-1",                                    // not of the pattern
        ".other.reg.tmp" + std::to_string(child) + "-7",           // another file's
    };
    writeFile(m_dir / dead, std::string(1000, 'x'));
    for (const auto& name : kept)
        writeFile(m_dir / name, "x");

    RegistryStore::parse(kLcidFile, "lcid.reg").save(m_dir / "registry.reg");

    std::vector<std::string> expected = kept;
    // The expected list is the kept files and the saved one, sorted as folderEntries() sorts. The
    // dead writer's file isn't in it, so the comparison fails if it survives.
    expected.push_back("registry.reg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(m_dir), expected);
}

TEST_F(RegistryFiles, UpdateKeepsOwnerGroupAndMode) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can write a file that someone else owns";
    const fs::path file = m_dir / "user/registry.reg";
    writeFile(file, kLcidFile);
    // The ids needn't belong to existing accounts, as chown takes any number from root. A file
    // created by this test would belong to root, so replacing the old one must carry owner and
    // group over.
    ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    updateFile(file, std::nullopt,
               [](RegistryStore& s) { s.setValue(kLanguageKey, u"LCID", RegValue::dword(0x407)); });
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    // The wider mask also covers the set-user-ID, set-group-ID and sticky bits, so none of them
    // may appear either.
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(RegistryStore::load(file).value(kLanguageKey, u"LCID"), RegValue::dword(0x407));
}

TEST_F(RegistryFiles, UpdateKeepsTheFileAsItWasWrittenAndNewFilesAreUtf8) {
    // GIVEN a Windows-1252 REGEDIT4 file with comments, and a system file in UTF-16LE
    const std::string ansi = "REGEDIT4\r\n"
                             "\r\n"
                             "; Einstellungen f\xFCr Korvana\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
                             "\"Projekt\"=\"M\xFCnchen Stra\xDF"
                             "e\"\r\n"
                             "\r\n";
    const fs::path file = m_dir / "ansi.reg";
    // The bytes FC and DF are ü and ß in Windows-1252 but not valid UTF-8 where they stand.
    // Recoding the file on saving would change them, and the byte comparison below would fail.
    writeFile(file, ansi);
    const auto registerSomething = [](RegistryStore& s) {
        // The short root name HKCR is written out in full in the file, as the expected section
        // headers below show.
        s.setValue(u"HKCR\\KRSCommonDialog.Global", u"", RegValue::string(u"Global"));
    };
    // WHEN something is registered
    updateFile(file, std::nullopt, registerSomething);
    // THEN the umlauts, the comment and the encoding are still there
    EXPECT_EQ(readFile(file), ansi + "[HKEY_CLASSES_ROOT\\KRSCommonDialog.Global]\r\n"
                                     "@=\"Global\"\r\n"
                                     "\r\n");

    // A new file started from the system file is UTF-8 with the 5.00 header.
    const fs::path system = m_dir / "etc/registry.reg";
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: 2 bytes of byte order mark and 10 characters of 2 bytes make 22. The literal is split
    // before the 4 because \0 followed by 4 would be read as a single octal escape.
    writeFile(system, std::string("\xFF\xFER\0E\0G\0E\0D\0I\0T\0"
                                  "4\0\r\0\n\0",
                                  22));
    const fs::path user = m_dir / "home/registry.reg";
    // The system file has no keys to pass on, so the whole new file can be compared. Its UTF-16
    // encoding and REGEDIT4 header must not carry over, unlike those of an existing file that is
    // updated.
    updateFile(user, system, registerSomething);
    EXPECT_EQ(readFile(user), "Windows Registry Editor Version 5.00\r\n"
                              "\r\n"
                              "[HKEY_CLASSES_ROOT\\KRSCommonDialog.Global]\r\n"
                              "@=\"Global\"\r\n"
                              "\r\n");
}

TEST_F(RegistryFiles, NoUpdateMakesTheFileLargerThanReadersRead) {
    // GIVEN a file 20 bytes below the cap: one new dword line takes it to the cap exactly
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\A]\r\n\"big\"=\"";
    const std::string tail = "\"\r\n";
    const size_t newLine = std::string("\"n\"=dword:00000001\r\n").size();
    std::string bytes = head;
    bytes.append(kMaxFileSize - newLine - head.size() - tail.size(), 'x');
    bytes += tail;
    const fs::path file = m_dir / "registry.reg";
    writeFile(file, bytes);

    updateFile(file, std::nullopt,
               [](RegistryStore& s) { s.setValue(u"HKCU\\A", u"n", RegValue::dword(1)); });
    ASSERT_EQ(fs::file_size(file), kMaxFileSize);
    EXPECT_EQ(readValue(file, u"HKCU\\A", u"n"), RegValue::dword(1)); // still read

    // WHEN an update would take it past the cap THEN it fails, naming the cap and the file, and
    // the file stays as it was
    bytes = readFile(file);
    const auto error = krstest::failureOf([&] {
        updateFile(file, std::nullopt,
                   [](RegistryStore& s) { s.setValue(u"HKCU\\A", u"m", RegValue::dword(2)); });
    });
    EXPECT_HRESULT(error.hresult(), kFileAccessError);
    EXPECT_EQ(error.description(),
              "Registry file " + file.string() + ": the update would make it " +
                  std::to_string(kMaxFileSize + newLine) +
                  " bytes, larger than 64 MiB, the most a registry file may hold; it is left as "
                  "it was");
    EXPECT_TRUE(readFile(file) == bytes);
    EXPECT_EQ(folderEntries(m_dir), std::vector<std::string>{"registry.reg"});
}

TEST_F(RegistryFiles, AWriteProtectedFileIsNotRewritten) {
    const fs::path file = m_dir / "registry.reg";
    writeFile(file, kLcidFile);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::string expected = "Registry file " + file.string() +
                                 ": is write-protected (mode 0444): its owner removed the write "
                                 "permission, so it is not changed";
    // Refused whoever asks, root too, through an update and through saving a store.
    const auto update = krstest::failureOf([&] {
        updateFile(file, std::nullopt,
                   [](RegistryStore& s) { s.setValue(kLanguageKey, u"LCID", RegValue::dword(7)); });
    });
    EXPECT_HRESULT(update.hresult(), kFileAccessError);
    EXPECT_EQ(update.description(), expected);
    const auto save = krstest::failureOf([&] { RegistryStore().save(file); });
    EXPECT_EQ(save.description(), expected);
    EXPECT_EQ(readFile(file), kLcidFile);
    EXPECT_EQ(folderEntries(m_dir), std::vector<std::string>{"registry.reg"});
}

TEST_F(RegistryFiles, AnUpdateIsMadeAgainOnWhatAnotherProgramWroteMeanwhile) {
    const fs::path file = m_dir / "registry.reg";
    writeFile(file, kLcidFile);
    // Another program appends while the update runs, the first time only.
    int calls = 0;
    updateFile(file, std::nullopt, [&](RegistryStore& s) {
        if (calls++ == 0)
            appendLine(file, "; added by someone else\r\n");
        s.setValue(kLanguageKey, u"LCID", RegValue::dword(0x407));
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(readFile(file), "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
                              "\"LCID\"=dword:00000407\r\n"
                              "; added by someone else\r\n");

    // A file that changes during every attempt: after a bounded number of them, an error, and
    // the file as the other program left it.
    const std::string before = readFile(file);
    calls = 0;
    const auto error = krstest::failureOf([&] {
        updateFile(file, std::nullopt, [&](RegistryStore& s) {
            appendLine(file, "; again " + std::to_string(calls++) + "\r\n");
            s.setValue(kLanguageKey, u"LCID", RegValue::dword(0x409));
        });
    });
    EXPECT_HRESULT(error.hresult(), kFileAccessError);
    EXPECT_EQ(error.description(), "Registry file " + file.string() +
                                       ": another program kept writing to it while it was being "
                                       "updated (20 attempts); the update was not made");
    std::string expected = before;
    for (int i = 0; i < calls; ++i)
        expected += "; again " + std::to_string(i) + "\r\n";
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(readFile(file), expected);
}

TEST_F(RegistryFiles, LinesAnotherProgramAppendsDuringUpdatesSurvive) {
    // GIVEN a program appending lines, each while an update runs: it appends one, then waits
    // until an update has finished since
    const fs::path file = m_dir / "registry.reg";
    writeFile(file, kLcidFile);
    constexpr int kLines = 150;
    std::atomic<int> updates{0};
    std::atomic<bool> done{false};
    std::thread appender([&] {
        for (int i = 0; i < kLines; ++i) {
            const int seen = updates.load();
            appendLine(file, "; line " + std::to_string(i) + "\r\n");
            updates.wait(seen);
        }
        done = true;
    });
    // WHEN updates run meanwhile
    int made = 0;
    while (!done) {
        updateFile(file, std::nullopt, [n = made + 1](RegistryStore& s) {
            s.setValue(u"HKCU\\Counter", u"n", RegValue::dword(static_cast<uint32_t>(n)));
        });
        ++made;
        ++updates;
        updates.notify_all();
    }
    appender.join();
    // THEN every line and every update is in the file
    const std::string bytes = readFile(file);
    int missing = 0;
    for (int i = 0; i < kLines; ++i)
        missing += bytes.find("; line " + std::to_string(i) + "\r\n") == std::string::npos;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(readValue(file, u"HKCU\\Counter", u"n"),
              RegValue::dword(static_cast<uint32_t>(made)));
}

TEST(RegistryRootKeys, NamesOfTheHandles) {
    const std::pair<uint32_t, std::u16string> known[] = {
        {0x80000000u, u"HKEY_CLASSES_ROOT"},   {0x80000001u, u"HKEY_CURRENT_USER"},
        {0x80000002u, u"HKEY_LOCAL_MACHINE"},  {0x80000003u, u"HKEY_USERS"},
        {0x80000005u, u"HKEY_CURRENT_CONFIG"},
    };
    for (const auto& [handle, name] : known)
        EXPECT_EQ(rootKeyName(handle), name);
    // 2 is the handle of HKEY_LOCAL_MACHINE without its high bit, 0x80000004 is the gap between
    // known handles and 0x80000006 lies just past the last. So neither the low bits alone nor a
    // simple range check is enough to accept a handle.
    for (const uint32_t unknown : {0u, 2u, 0x80000004u, 0x80000006u, 0xFFFFFFFFu}) {
        const auto error = krstest::failureOf([&] { (void)rootKeyName(unknown); });
        EXPECT_HRESULT(error.hresult(), hr::E_INVALIDARG);
    }
}

} // namespace
