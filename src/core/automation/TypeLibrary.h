// The description of a type library (the library's public identity: its types, their ids and
// flags, the methods with slot, dispatch id and parameters, the enums with their values) and a
// printer that renders it as IDL-like text.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::typelib {

// Parameter flags, numbered as PARAMFLAG is.
namespace param {
constexpr uint32_t kIn = 0x1;
constexpr uint32_t kOut = 0x2;
constexpr uint32_t kRetval = 0x8;
} // namespace param

// Type flags, numbered as TYPEFLAGS is.
namespace flag {
constexpr uint32_t kAppObject = 0x1;
constexpr uint32_t kCanCreate = 0x2;
constexpr uint32_t kPredeclId = 0x8;
constexpr uint32_t kHidden = 0x10;
constexpr uint32_t kDual = 0x40;
constexpr uint32_t kNonExtensible = 0x80;
constexpr uint32_t kOleAutomation = 0x100;
constexpr uint32_t kDispatchable = 0x1000;
} // namespace flag

struct Param {
    std::string_view name; // empty for the [out, retval] result
    std::string_view type; // "BSTR", "VARIANT", "long", "VARIANT_BOOL", "IFontDisp*", an enum
    bool byRef;            // passed by reference (printed as a pointer)
    uint32_t flags;        // param::kIn | kOut | kRetval
};

struct Method {
    int slot; // 1-based, counted after the seven slots of IDispatch
    DispId id;
    std::string_view name;
    std::span<const Param> params; // in order, the [out, retval] result last
};

struct EnumValue {
    std::string_view name;
    int32_t value;
};

enum class TypeKind { Interface, CoClass, Alias, Enum };

struct TypeInfo {
    TypeKind kind;
    std::string_view name;
    Guid id;
    std::string_view helpString;
    uint32_t flags;
    // Interface: the base interface; CoClass: the default interface; Alias: the aliased type.
    std::string_view related;
    std::span<const Method> methods;   // Interface
    std::span<const EnumValue> values; // Enum
};

struct Library {
    std::string_view name;
    Guid id;
    uint16_t majorVersion;
    uint16_t minorVersion;
    uint32_t lcid;
    std::string_view helpString;
    std::string_view helpFile;
    uint32_t helpContext;
    std::span<const std::string_view> imports; // imported type library files
    std::span<const TypeInfo> types;
};

// The type of that name, or nullptr.
const TypeInfo* findType(const Library& library, std::string_view name);

// IDL-like text: the library's attributes, then every type in order with its attributes,
// methods (with slot and dispatch id) and enum values. Ends with a line break.
std::string printIdl(const Library& library);

} // namespace KRSCommonDialog::typelib

#pragma GCC visibility pop
