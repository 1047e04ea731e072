// The registry service: typed reads with a default, over the current registry file.
#include "core/registry/RegistryService.h"
#include "core/registry/RegistryStore.h"

#include "Failures.h"
#include "ScopedRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <thread>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::registry;

namespace {

// Holds the path below the hive only, since ReadValue takes the hive as a separate root number. It
// has to spell the same key as the section line in kFile.
constexpr std::u16string_view kSubkey = u"SOFTWARE\\Telmark GmbH\\Korvana\\4.0";

// The hex lists are little-endian, and text in them is UTF-16 under this header. SmallQword is
// 0x0020000000000000, which is 2^53 or 9007199254740992, the end of the range in which a double
// holds each integer exactly; BigQword is one more.
const std::string kFile = "Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
                          "\"LCID\"=dword:00000409\r\n"
                          "\"AllBits\"=dword:ffffffff\r\n"
                          "\"ProjectDatabase\"=\"/srv/project.db\"\r\n"
                          "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                          "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                          "\"SmallQword\"=hex(b):00,00,00,00,00,00,20,00\r\n"
                          "\"BigQword\"=hex(b):01,00,00,00,00,00,20,00\r\n"
                          "\"Bytes\"=hex:00,7f,ff\r\n"
                          "[HKEY_CURRENT_USER]\r\n"
                          "@=\"user root\"\r\n";

// The default is an int16_t while a dword comes back as an int32_t, so the two differ in type even
// where both hold 1031.
Variant read(std::u16string_view name, uint32_t root = HKEY_LOCAL_MACHINE,
             std::u16string_view key = kSubkey) {
    return threadRegistryService().ReadValue(root, key, name, Variant(int16_t{1031}));
}

TEST(RegistryService, ValuesComeBackTyped) {
    krstest::ScopedRegistry registry(kFile);
    // The first row asks for "lcid" although the file spells it "LCID", so it also covers lookup
    // without regard to case. AllBits is 0xffffffff, which as a signed 32-bit number is -1.
    const struct {
        const char* row;
        std::u16string name;
        Variant expected;
    } cases[] = {
        {"dword is a Long", u"lcid", Variant(int32_t{1033})},
        {"dword keeps its bits", u"AllBits", Variant(int32_t{-1})},
        {"string", u"ProjectDatabase", Variant(u"/srv/project.db")},
        {"expand string is not expanded", u"Expand", Variant(u"%A%")},
        {"multi string is an array", u"Multi", Variant(Variant::Array{u"a", u"b"})},
        {"exact qword is a double", u"SmallQword", Variant(9007199254740992.0)},
        {"inexact qword is its digits", u"BigQword", Variant(u"9007199254740993")},
        {"binary is an array of integers", u"Bytes",
         Variant(Variant::Array{int16_t{0}, int16_t{127}, int16_t{255}})},
        {"absent value gives the default", u"Missing", Variant(int16_t{1031})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const Variant got = read(c.name);
        EXPECT_EQ(got, c.expected) << got.typeName();
    }
    // An empty value name means the "@" entry, and an empty key means the hive itself. The two
    // reads after it show that an absent key, or the right key under another hive, gives the
    // default instead of an error.
    EXPECT_EQ(read(u"", HKEY_CURRENT_USER, u""), Variant(u"user root"));
    EXPECT_EQ(read(u"LCID", HKEY_LOCAL_MACHINE, u"SOFTWARE\\Elsewhere"), Variant(int16_t{1031}));
    EXPECT_EQ(read(u"LCID", HKEY_CURRENT_USER), Variant(int16_t{1031}));
}

TEST(RegistryService, MissingFileGivesTheDefault) {
    // No file at all counts like an empty registry: the caller gets its default and no exception.
    krstest::ScopedRegistry registry(std::nullopt);
    EXPECT_EQ(read(u"LCID"), Variant(int16_t{1031}));
}

TEST(RegistryService, SeesTheFileChangeBetweenCalls) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    EXPECT_EQ(read(u"LCID"), Variant(int32_t{1033}));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next read. That read must give 1031, so a result kept from the first read
    // may not be served again.
    std::ofstream(registry.path(), std::ios::binary) << krstest::ScopedRegistry::lcidFile(1031);
    EXPECT_EQ(read(u"LCID"), Variant(int32_t{1031}));
}

TEST(RegistryService, ErrorsReachTheCaller) {
    // The data holds the letter O, not a zero. It stands in a section other than the one read, yet
    // the read still fails, because a syntax error spoils the whole file.
    krstest::ScopedRegistry registry("Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
                                     "\"LCID\"=dword:4O9\r\n");
    const auto error = krstest::failureOf([&] { (void)read(u"LCID"); });
    EXPECT_HRESULT(error.hresult(), kSyntaxError);
    EXPECT_NE(error.description().find(registry.path().string() + ", line 4: "), std::string::npos)
        << error.description();
    EXPECT_THROW((void)read(u"LCID", 0x80000004u), AutomationError);
}

// Unlike a syntax error, a bad byte inside a string is reported only when that value is read, so
// the other values of the file stay usable.
TEST(RegistryService, AStrayByteInTheValueReadIsAnErrorNamingTheLine) {
    // GIVEN a UTF-8 file that someone saved one Latin-1 byte into, in the database path only
    krstest::ScopedRegistry registry(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
        "\"LCID\"=dword:00000407\r\n"
        "\"ProjectDatabase\"=\"/srv/M\xFCller/p.db\"\r\n"
        "\"Owner\"=\"M\xC3\xBCller\"\r\n");
    EXPECT_EQ(read(u"Owner"), Variant(u"Müller")); // read as UTF-8, not Windows-1252
    EXPECT_EQ(read(u"LCID"), Variant(int32_t{1031}));
    try {
        (void)read(u"ProjectDatabase");
        FAIL() << "read a path holding a stray byte";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.hresult(), kSyntaxError);
        EXPECT_EQ(e.description(),
                  registry.path().string() + ", line 5: the value holds a byte that is not UTF-8");
    }
}

TEST(RegistryService, OneObjectPerThread) {
    RegistryService* here = &threadRegistryService();
    EXPECT_EQ(&threadRegistryService(), here);
    // Both threads stay alive until each has its object, so no storage can be reused.
    RegistryService* seen[2] = {};
    bool stable[2] = {};
    // The count must equal the number of threads started below, or arrive_and_wait would block for
    // good.
    std::latch bothHaveOne(2);
    // Each thread writes only its own array slot, so no lock is needed; the main thread reads the
    // slots after both joins.
    const auto run = [&](int i) {
        seen[i] = &threadRegistryService();
        stable[i] = &threadRegistryService() == seen[i];
        bothHaveOne.arrive_and_wait();
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_TRUE(stable[0] && stable[1]);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[0], here);
    EXPECT_NE(seen[1], here);
}

} // namespace
