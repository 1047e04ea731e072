// Environment variables set or cleared for the lifetime of an object, and a temporary folder
// under TMPDIR that goes with its object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace krstest {

// Sets (a value) or clears (std::nullopt) each variable, and puts back what was there before,
// in reverse order, when the object goes.
class ScopedEnvironment {
public:
    using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

    explicit ScopedEnvironment(const Changes& changes) {
        for (const auto& [name, value] : changes) {
            const char* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    ScopedEnvironment(const std::string& name, const std::optional<std::string>& value)
        : ScopedEnvironment(Changes{{name, value}}) {}
    ~ScopedEnvironment() {
        for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved)
            set(saved->first, saved->second);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    Changes m_saved;
};

// A fresh folder under the temporary directory (TMPDIR, else /tmp), removed with all it holds
// when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "krs-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

} // namespace krstest
