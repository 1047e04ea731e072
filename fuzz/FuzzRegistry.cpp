// The .reg reader on any bytes: it either parses or fails with AutomationError. Whatever it
// parses writes back byte for byte (stray bytes in UTF-8 too), is read as UTF-8 when it is
// UTF-8, and the single-value scan agrees with the tree. An update keeps every line it does not
// set: a new value only adds lines, a deleted one only removes some; one that sets and deletes
// values and keys writes the same from the keys it touches as from the whole tree. Whatever it
// parses is also written in every format, reads back as the same tree in the format the writer
// reports, and writes again byte for byte. Whatever an update sets, a read of the written file
// finds. Key paths are held to the depth limit.
#include "core/registry/RegistryStore.h"
#include "core/registry/RegistryTree.h"

#include "core/automation/TextCodec.h"

#include <KRSCommonDialog/Automation.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using KRSCommonDialog::AutomationError;
using KRSCommonDialog::registry::FileFormat;
using KRSCommonDialog::registry::kMaxDepth;
using KRSCommonDialog::registry::RegistryStore;
using Encoding = FileFormat::Encoding;

namespace {

void check(bool condition, unsigned line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %u\n", line);
        std::abort();
    }
}

// No key of the store lies deeper than the limit.
void checkDepth(const RegistryStore& store) {
    std::vector<std::pair<std::u16string, size_t>> pending;
    for (const char16_t* hive : {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                 u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"})
        pending.emplace_back(hive, 0);
    while (!pending.empty()) {
        auto [path, depth] = std::move(pending.back());
        pending.pop_back();
        check(depth <= kMaxDepth);
        for (const auto& child : store.subkeys(path))
            pending.emplace_back(path + u"\\" + child, depth + 1);
    }
}

// A section as deep as the input's first two bytes say: read exactly when within the limit.
void checkDepthRule(const uint8_t* data, std::size_t size) {
    if (size < 2)
        return;
    const size_t depth = (data[0] | (data[1] << 8)) % (2 * kMaxDepth + 2);
    std::string file = "REGEDIT4\n[HKCU";
    for (size_t i = 0; i < depth; ++i)
        file += "\\k";
    file += "]\n";
    bool read = true;
    try {
        (void)RegistryStore::parse(file, "deep.reg");
    } catch (const AutomationError&) {
        read = false;
    }
    check(read == (depth <= kMaxDepth));
}

// The first key, in the order the store keeps, that has values.
std::optional<std::u16string> keyWithValues(const RegistryStore& store) {
    std::vector<std::u16string> pending;
    for (const char16_t* hive : {u"HKEY_CURRENT_CONFIG", u"HKEY_USERS", u"HKEY_LOCAL_MACHINE",
                                 u"HKEY_CURRENT_USER", u"HKEY_CLASSES_ROOT"})
        pending.emplace_back(hive);
    while (!pending.empty()) {
        std::u16string path = std::move(pending.back());
        pending.pop_back();
        if (!store.valueNames(path).empty())
            return path;
        const auto children = store.subkeys(path);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(path + u"\\" + *it);
    }
    return std::nullopt;
}

// Whether `smaller` is `larger` with one run of bytes left out.
bool oneRunLeftOut(std::string_view larger, std::string_view smaller) {
    if (smaller.size() >= larger.size())
        return false;
    size_t prefix = 0;
    while (prefix < smaller.size() && larger[prefix] == smaller[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < smaller.size() - prefix &&
           larger[larger.size() - 1 - suffix] == smaller[smaller.size() - 1 - suffix])
        ++suffix;
    return prefix + suffix == smaller.size();
}

// Whether `smaller` is `larger` with some bytes left out.
bool someLeftOut(std::string_view larger, std::string_view smaller) {
    size_t at = 0;
    for (char c : smaller) {
        while (at < larger.size() && larger[at] != c)
            ++at;
        if (at == larger.size())
            return false;
        ++at;
    }
    return true;
}

// Every value of `key` but `except` reads the same in both stores.
void checkOtherValues(const RegistryStore& a, const RegistryStore& b, const std::u16string& key,
                      std::u16string_view except) {
    for (const auto& name : a.valueNames(key)) {
        if (KRSCommonDialog::registry::equalFolded(name, except))
            continue;
        std::optional<KRSCommonDialog::registry::RegValue> va, vb;
        bool threwA = false, threwB = false;
        try {
            va = a.value(key, name);
        } catch (const AutomationError&) {
            threwA = true;
        }
        try {
            vb = b.value(key, name);
        } catch (const AutomationError&) {
            threwB = true;
        }
        check(threwA == threwB && va == vb);
    }
}

// The store a written file reads as; what the writer writes must read back.
RegistryStore readBack(const std::string& written) {
    try {
        return RegistryStore::parse(written, "written.reg");
    } catch (const AutomationError&) {
        std::abort();
    }
}

// The value, or whether reading it fails.
std::pair<std::optional<KRSCommonDialog::registry::RegValue>, bool>
readValue(const RegistryStore& store, const std::u16string& key, const std::u16string& name) {
    try {
        return {store.value(key, name), false};
    } catch (const AutomationError&) {
        return {std::nullopt, true};
    }
}

// Whether reading the two stores finds the same keys and values, names compared as the store
// looks them up (the spelling kept may differ once the lines that first spelled a key are gone).
bool readsAlike(const RegistryStore& a, const RegistryStore& b) {
    using KRSCommonDialog::registry::fold;
    const auto folded = [](std::vector<std::u16string> names) {
        for (auto& name : names)
            name = fold(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::u16string> pending{u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                        u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
                                        u"HKEY_CURRENT_CONFIG"};
    while (!pending.empty()) {
        const std::u16string key = std::move(pending.back());
        pending.pop_back();
        if (a.hasKey(key) != b.hasKey(key))
            return false;
        const auto names = a.valueNames(key);
        if (folded(names) != folded(b.valueNames(key)))
            return false;
        for (const auto& name : names)
            if (readValue(a, key, name) != readValue(b, key, name))
                return false;
        const auto subkeys = a.subkeys(key);
        if (folded(subkeys) != folded(b.subkeys(key)))
            return false;
        for (const auto& child : subkeys)
            pending.push_back(key + u"\\" + child);
    }
    return true;
}

// Updates of a file read: they change only the lines they set.
void checkUpdates(const RegistryStore& store, std::string_view bytes) {
    using KRSCommonDialog::registry::RegValue;
    const auto key = keyWithValues(store);
    if (!key)
        return;
    const std::string original(bytes);
    {
        RegistryStore changed = store;
        const auto names = changed.valueNames(*key);
        bool taken = false;
        for (const auto& name : names)
            taken |= KRSCommonDialog::registry::equalFolded(name, u"fuzz set");
        if (!taken) {
            changed.setValue(*key, u"fuzz set", RegValue::dword(0x1234));
            const std::string written = changed.serialize();
            check(oneRunLeftOut(written, original));
            const auto reread = readBack(written);
            check(readsAlike(reread, changed));
            check(reread.value(*key, u"fuzz set") == RegValue::dword(0x1234));
            checkOtherValues(store, reread, *key, u"fuzz set");
        }
    }
    {
        RegistryStore changed = store;
        const std::u16string name = changed.valueNames(*key).front();
        check(changed.deleteValue(*key, name));
        std::string written = changed.serialize();
        // A UTF-8 file whose last valid sequence went keeps its stray bytes under a BOM.
        if (written.starts_with("\xEF\xBB\xBF") && !original.starts_with("\xEF\xBB\xBF"))
            written.erase(0, 3);
        check(someLeftOut(original, written));
        const auto reread = readBack(changed.serialize());
        check(readsAlike(reread, changed));
        check(reread.valueNames(*key).size() + 1 == store.valueNames(*key).size());
        checkOtherValues(store, reread, *key, name);
    }
}

// The key names below the hive in a well-formed key path.
size_t depthOf(std::u16string_view keyPath) {
    return static_cast<size_t>(std::count(keyPath.begin(), keyPath.end(), u'\\'));
}

// The key of the first key deletion line ("[-...]") of the file, when it is well-formed: new
// values under it must still read back after the update.
std::optional<std::u16string> firstDeletedKey(std::string_view bytes) {
    const std::u16string text =
        bytes.starts_with("\xFF\xFE")
            ? KRSCommonDialog::text::fromUtf16Le(bytes.substr(2))
            : KRSCommonDialog::fromUtf8(bytes.substr(bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0));
    for (size_t at = text.find(u"\n[-"); at != std::u16string::npos;
         at = text.find(u"\n[-", at + 1)) {
        const size_t close = text.find(u']', at);
        if (close == std::u16string::npos)
            return std::nullopt;
        std::u16string path = text.substr(at + 3, close - at - 3);
        while (!path.empty() && path.back() == u'\\')
            path.pop_back();
        std::string why;
        if (path.find(u'\n') == std::u16string::npos &&
            KRSCommonDialog::registry::checkPath(path, &why))
            return path;
    }
    return std::nullopt;
}

// An update that sets and deletes values and keys writes, from the keys it touches alone, what the
// whole tree writes, and its deletions find what the whole tree's find. What it sets is what a
// read of the written file finds, also under a key that a line of the file deletes. Keys it adds
// stay within the depth limit, below the deepest keys too.
void checkDeferredUpdates(const RegistryStore& store, std::string_view bytes) {
    using KRSCommonDialog::registry::RegValue;
    const auto key = keyWithValues(store);
    const auto deleted = firstDeletedKey(bytes);
    const auto change = [&](RegistryStore& s) {
        s.createKey(u"HKEY_USERS\\fuzz new");
        if (deleted) {
            s.setValue(*deleted, u"fuzz after deletion", RegValue::dword(7));
            if (depthOf(*deleted) < kMaxDepth)
                s.setValue(*deleted + u"\\fuzz child", u"", RegValue::string(u"c"));
        }
        if (!key)
            return;
        const std::u16string first = store.valueNames(*key).front();
        if (!KRSCommonDialog::registry::hasLineBreakOrNul(first))
            s.setValue(*key, first, RegValue::string(u"fuzz \u00e4"));
        s.setValue(*key, u"fuzz set", RegValue::dword(0x1234));
        const bool roomBelow = depthOf(*key) + 2 <= kMaxDepth;
        if (roomBelow) {
            s.setValue(*key + u"\\fuzz sub", u"", RegValue::string(u"x"));
            s.createKey(*key + u"\\fuzz sub\\deeper");
        }
        const auto names = store.valueNames(*key);
        check(s.deleteValue(*key, names.back()));
        check(!s.deleteValue(*key, u"fuzz never"));
        if (roomBelow)
            check(s.deleteKey(*key + u"\\fuzz sub\\deeper"));
        const auto subkeys = store.subkeys(*key);
        if (!subkeys.empty())
            check(s.deleteKey(*key + u"\\" + subkeys.front()));
    };
    RegistryStore whole = RegistryStore::parse(bytes, "fuzz.reg");
    RegistryStore deferred = RegistryStore::parseForUpdate(bytes, "fuzz.reg");
    change(whole);
    change(deferred);
    FileFormat wholeFormat, deferredFormat;
    const std::string written = whole.serialize(whole.format(), &wholeFormat);
    check(deferred.serialize(deferred.format(), &deferredFormat) == written);
    check(deferredFormat == wholeFormat);
    check(deferred == whole);
    check(readsAlike(readBack(written), whole));
}

// The single-value scan finds what the tree holds, or fails as the tree does.
void checkScan(const RegistryStore& store, std::string_view bytes) {
    const auto key = keyWithValues(store);
    if (!key)
        return;
    const auto source = KRSCommonDialog::registry::readSource(std::string(bytes), "fuzz.reg");
    for (const auto& name : store.valueNames(*key)) {
        std::optional<KRSCommonDialog::registry::RegValue> fromTree, scanned;
        bool treeThrew = false, scanThrew = false;
        try {
            fromTree = store.value(*key, name);
        } catch (const AutomationError&) {
            treeThrew = true;
        }
        try {
            scanned = KRSCommonDialog::registry::findValue(*source, *key, name);
        } catch (const AutomationError&) {
            scanThrew = true;
        }
        check(treeThrew == scanThrew && fromTree == scanned);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    checkDepthRule(data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RegistryStore store;
    try {
        store = RegistryStore::parse(bytes, "fuzz.reg");
    } catch (const AutomationError&) {
        return 0;
    }
    checkDepth(store);
    const bool onlyABom = bytes.empty() || bytes == "\xFF\xFE" || bytes == "\xEF\xBB\xBF";
    if (!onlyABom)
        check(store.serialize() == bytes); // untouched, every byte stays
    // Bytes that are UTF-8 are read as UTF-8.
    const std::string_view afterBom = bytes.substr(bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    if (!bytes.starts_with("\xFF\xFE") && KRSCommonDialog::text::isValidUtf8(afterBom))
        check(store.format().encoding != Encoding::Windows1252);
    checkScan(store, bytes);
    checkUpdates(store, bytes);
    checkDeferredUpdates(store, bytes);
    for (const Encoding encoding :
         {Encoding::Utf8, Encoding::Utf8WithBom, Encoding::Utf16Le, Encoding::Windows1252})
        for (const bool regedit4 : {false, true})
            for (const bool crlf : {true, false}) {
                FileFormat written;
                const std::string text = store.serialize({encoding, regedit4, crlf}, &written);
                RegistryStore reread;
                try {
                    reread = RegistryStore::parse(text, "written.reg");
                } catch (const AutomationError&) {
                    std::abort(); // what the writer writes must read back
                }
                check(reread == store);
                check(reread.format() == written);
                check(reread.serialize() == text);
            }
    return 0;
}
