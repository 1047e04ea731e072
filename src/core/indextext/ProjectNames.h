// The project's index texts and index groups, for the checker's look-ups. The project database
// belongs to the property-page component: its names are asked of it by program id
// (KRSPropertyPages.KRIndextexts, member ProjectNames), once, and kept for every check after.
#pragma once

#include <KRSCommonDialog/IndexTextCheck.h>

#include <string>
#include <string_view>
#include <unordered_set>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::indextext {

class ProjectNames {
public:
    // Reads the names of `database`, or of the configured project database when it is empty.
    // Throws the component's AutomationError (a database that can't be read names the file).
    static ProjectNames read(std::u16string_view database = {});

    bool hasIndexText(std::u16string_view name) const { return m_texts.contains(name); }
    bool hasIndexGroup(std::u16string_view name) const { return m_groups.contains(name); }

    // Points the context's look-ups at these names, which must outlive it.
    void lookUpIn(IndexTextCheckContext& context) const;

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

} // namespace KRSCommonDialog::indextext

#pragma GCC visibility pop
