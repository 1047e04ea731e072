// Pins the registry store of a test: writes a .reg file into a fresh temporary directory and
// points KORVANA_REGISTRY at it for the lifetime of the object.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace krstest {

class ScopedRegistry {
public:
    // `contents` is written as is (UTF-8); std::nullopt names a file that does not exist.
    explicit ScopedRegistry(const std::optional<std::string>& contents) {
        char pattern[] = "/tmp/krs-registry-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        m_dir = pattern;
        m_path = m_dir / "registry.reg";
        if (contents) {
            std::ofstream out(m_path, std::ios::binary);
            out << *contents;
        }
        if (const char* old = std::getenv("KORVANA_REGISTRY"))
            m_previous = old;
        setenv("KORVANA_REGISTRY", m_path.c_str(), 1);
    }
    ~ScopedRegistry() {
        if (m_previous)
            setenv("KORVANA_REGISTRY", m_previous->c_str(), 1);
        else
            unsetenv("KORVANA_REGISTRY");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    // A store that sets the dialog language (1031 German, 1033 English, ...).
    static ScopedRegistry withLcid(int lcid) { return ScopedRegistry(lcidFile(lcid)); }

    static std::string lcidFile(int lcid) {
        char value[16];
        std::snprintf(value, sizeof value, "%08x", static_cast<unsigned>(lcid));
        return std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
                           "\"LCID\"=dword:") +
               value + "\r\n";
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_path;
    std::optional<std::string> m_previous;
};

} // namespace krstest
