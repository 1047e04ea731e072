// Pins the registry store of a test: writes a .reg file into a fresh temporary folder and
// points KORVANA_REGISTRY at it for the lifetime of the object. (A folder for other files is a
// TemporaryFolder of its own.)
#pragma once

#include "ScopedEnvironment.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace krstest {

class ScopedRegistry {
public:
    // `contents` is written as is (UTF-8); std::nullopt names a file that does not exist.
    explicit ScopedRegistry(const std::optional<std::string>& contents)
        : m_path(write(m_folder / "registry.reg", contents)),
          m_variable("KORVANA_REGISTRY", m_path.string()) {}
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
    static std::filesystem::path write(const std::filesystem::path& file,
                                       const std::optional<std::string>& contents) {
        if (contents) {
            std::ofstream out(file, std::ios::binary);
            out << *contents;
        }
        return file;
    }

    TemporaryFolder m_folder{"krs-registry"};
    std::filesystem::path m_path;
    ScopedEnvironment m_variable;
};

} // namespace krstest
