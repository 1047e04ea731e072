/*
 * Turns a numeric root key and a relative key path into one full path, has the store scanned for
 * that value, and converts the result to a Variant. The service object holds no data of its own,
 * so calls don't depend on each other.
 */
#include "core/registry/RegistryService.h"

#include "core/registry/RegistryStore.h"

#include <bit>

namespace KRSCommonDialog::registry {

namespace {

Variant toVariant(const RegValue& value) {
    switch (value.kind) {
    case RegValue::Kind::String:
    case RegValue::Kind::ExpandString:
        return Variant(value.text);
    case RegValue::Kind::Dword:
        // 0xFFFFFFFF becomes -1.
        return Variant(static_cast<int32_t>(static_cast<uint32_t>(value.number)));
    case RegValue::Kind::Qword: {
        // A double holds 53 significant bits; beyond that the digits keep the value exact.
        const uint64_t n = value.number;
        // Shifting out the trailing zeros leaves the significant bits: 2^53 + 2 passes as a
        // double, 2^53 + 1 becomes a string. Zero is tested first because its shift count would be
        // 64, which is undefined.
        if (n == 0 || (n >> std::countr_zero(n)) < (uint64_t{1} << 53))
            return Variant(static_cast<double>(n));
        return Variant(fromUtf8(std::to_string(n)));
    }
    case RegValue::Kind::MultiString: {
        Variant::Array items;
        items.reserve(value.strings.size());
        for (const auto& s : value.strings)
            items.emplace_back(s);
        return Variant(std::move(items));
    }
    case RegValue::Kind::Binary: {
        Variant::Array items;
        items.reserve(value.bytes.size());
        // The bytes are unsigned, so 0xFF gives 255, not -1.
        for (uint8_t b : value.bytes)
            items.emplace_back(static_cast<int16_t>(b));
        return Variant(std::move(items));
    }
    }
    return Variant();
}

class FileRegistryService final : public RegistryService {
public:
    Variant ReadValue(uint32_t rootKey, std::u16string_view keyPath, std::u16string_view valueName,
                      const Variant& defaultValue) override {
        std::u16string path = rootKeyName(rootKey);
        // 0x80000002 with u"SOFTWARE" gives HKEY_LOCAL_MACHINE\SOFTWARE; an empty path adds no
        // trailing backslash.
        if (!keyPath.empty()) {
            path += u'\\';
            path += keyPath;
        }
        const auto value = readCurrentValue(path, valueName);
        // Only an absent value gives the default; errors thrown above pass through to the caller.
        return value ? toVariant(*value) : defaultValue;
    }
};

} // namespace

RegistryService& threadRegistryService() {
    // Destroyed when its thread ends, so the reference must not be kept beyond that.
    thread_local FileRegistryService service;
    return service;
}

} // namespace KRSCommonDialog::registry
