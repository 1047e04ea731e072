// Automation types of the public surface: HRESULT codes, AutomationError and Variant.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace KRSCommonDialog {

using HRESULT = int32_t;

// The HRESULT values that Windows automation uses for the same failures, so that a caller
// switching on them sees what it would see there.
namespace hr {
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000F);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
constexpr HRESULT RPC_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010E);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);
// Run-time errors of the automation language (0x800A0000 + error number).
constexpr HRESULT CTL_E_OVERFLOW = static_cast<HRESULT>(0x800A0006);      // Overflow (6)
constexpr HRESULT CTL_E_TYPEMISMATCH = static_cast<HRESULT>(0x800A000D);  // Type mismatch (13)
constexpr HRESULT CTL_E_FILENOTFOUND = static_cast<HRESULT>(0x800A0035);  // File not found (53)
constexpr HRESULT CTL_E_DEVICEIOERROR = static_cast<HRESULT>(0x800A0039); // Device I/O error (57)
constexpr HRESULT CTL_E_PERMISSIONDENIED =
    static_cast<HRESULT>(0x800A0046); // Permission denied (70)
constexpr HRESULT CTL_E_PATHFILEACCESSERROR =
    static_cast<HRESULT>(0x800A004B); // Path/File access error (75)
constexpr HRESULT CTL_E_INVALIDUSEOFNULL =
    static_cast<HRESULT>(0x800A005E); // Invalid use of Null (94)
} // namespace hr

// A failure at the automation surface: the HRESULT a COM caller would get, and its description
// (UTF-8). what() holds the description too.
class AutomationError : public std::runtime_error {
public:
    AutomationError(HRESULT hresult, const std::string& description);

    HRESULT hresult() const noexcept { return m_hresult; }
    const std::string& description() const noexcept { return m_description; }

    // "0x800A000D", for messages.
    static std::string hex(HRESULT hresult);

private:
    HRESULT m_hresult;
    std::string m_description;
};

class IDispatch;
using DispatchPtr = std::shared_ptr<IDispatch>;

// Automation variant types, numbered as VARTYPE is.
enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    I2 = 2,
    I4 = 3,
    R4 = 4,
    R8 = 5,
    BStr = 8,
    Dispatch = 9,
    Bool = 11,
    Array = 0x200C, // one-dimensional array of variants (VT_ARRAY | VT_VARIANT)
};

// A VARIANT: Empty, Null, 16/32-bit integer, single, double, Boolean, string, object, or a
// one-dimensional array of variants. The conversions follow the automation language's rules
// and fail with the matching AutomationError (type mismatch, overflow, invalid use of Null).
class Variant {
public:
    struct NullValue {
        bool operator==(const NullValue&) const = default;
    };
    using Array = std::vector<Variant>;

    Variant() = default;
    Variant(NullValue) : m_value(NullValue{}) {}
    Variant(int16_t v) : m_value(v) {}
    Variant(int32_t v) : m_value(v) {}
    Variant(float v) : m_value(v) {}
    Variant(double v) : m_value(v) {}
    Variant(bool v) : m_value(v) {}
    Variant(std::u16string v) : m_value(std::move(v)) {}
    Variant(std::u16string_view v) : m_value(std::u16string(v)) {}
    Variant(const char16_t* v) : m_value(std::u16string(v)) {}
    Variant(DispatchPtr v) : m_value(std::move(v)) {}
    Variant(Array v) : m_value(std::move(v)) {}

    static Variant null() { return Variant(NullValue{}); }

    VarType type() const noexcept;
    bool isEmpty() const noexcept { return type() == VarType::Empty; }
    bool isNull() const noexcept { return type() == VarType::Null; }
    bool isString() const noexcept { return type() == VarType::BStr; }
    bool isArray() const noexcept { return type() == VarType::Array; }
    bool isObject() const noexcept { return type() == VarType::Dispatch; }
    bool isNumeric() const noexcept;

    // CStr: Empty gives "", Null fails (invalid use of Null), numbers in their shortest
    // decimal form, Booleans "True"/"False", objects and arrays fail (type mismatch).
    std::u16string toString() const;
    // CInt / CLng: numbers rounded half to even, Booleans -1/0, numeric strings parsed,
    // Empty gives 0; out of range fails (overflow), Null fails, anything else is a type mismatch.
    int16_t toInt16() const;
    int32_t toInt32() const;
    double toDouble() const;
    // CBool: non-zero numbers are true; "True"/"False" and numeric strings are read.
    bool toBool() const;

    // The stored value, without conversion; a type mismatch when the variant holds another type.
    const std::u16string& asString() const;
    const Array& asArray() const;
    Array& asArray();
    const DispatchPtr& asObject() const;

    // Automation-style name of the type ("Empty", "Null", "Integer", "Long", "String", ...).
    std::string typeName() const;

    bool operator==(const Variant& other) const;

private:
    std::variant<std::monostate, NullValue, int16_t, int32_t, float, double, bool, std::u16string,
                 DispatchPtr, Array>
        m_value;
};

// UTF-8 <-> UTF-16 for the library's boundaries (command line, files, messages). Invalid
// sequences become U+FFFD, so nothing is dropped silently.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace KRSCommonDialog
