// The .reg reader on any bytes: it either parses or fails with AutomationError. Whatever it
// parses is written in every format, reads back as the same tree in the format the writer
// reports, and writes again byte for byte. Key paths are held to the depth limit.
#include "registry/RegistryStore.h"

#include <KRSCommonDialog/Automation.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

void check(bool condition) {
    if (!condition)
        std::abort();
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
