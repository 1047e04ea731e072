// The automation layer of KRSCommonDialog: HRESULT codes and AutomationError, Variant, Guid, the
// dispatch interface IDispatch, the font interface IFontDisp with StdFont, class factories and
// CreateObject.
//
// Objects are shared: DispatchPtr and FontPtr are std::shared_ptr references, and passing one on
// keeps the object's identity (the receiver sees the very same object). Every failure is an
// AutomationError carrying the HRESULT that a Windows automation client would see for it and a
// description in UTF-8.
#pragma once

#include <KRSCommonDialog/CoreExport.h>

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
constexpr HRESULT S_FALSE = 1;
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
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);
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
constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE =
    static_cast<HRESULT>(0x800A017C); // Invalid property value (380)
} // namespace hr

// A failure at the automation surface: the HRESULT a COM caller would get, and its description
// (UTF-8). what() holds the description too.
class KRSCOMMONDIALOG_CORE_EXPORT AutomationError : public std::runtime_error {
public:
    AutomationError(HRESULT hresult, const std::string& description);
    // Out of line, so that the type information of the class has one home (the core library).
    ~AutomationError() override;

    HRESULT hresult() const noexcept { return m_hresult; }
    const std::string& description() const noexcept { return m_description; }

    // "0x800A000D", for messages.
    static std::string hex(HRESULT hresult);

private:
    HRESULT m_hresult;
    std::string m_description;
};

// The failure of the last entry point (DllRegisterServer, DllUnregisterServer, ...) that returned
// a failing HRESULT on the calling thread, as the entry points can only return the HRESULT
// itself. takeErrorInfo() hands it out once and clears it; std::nullopt when there is none.
KRSCOMMONDIALOG_CORE_EXPORT void setErrorInfo(const AutomationError& error);
KRSCOMMONDIALOG_CORE_EXPORT std::optional<AutomationError> takeErrorInfo();

// A 128-bit class, interface or library id. Text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// upper-case hexadecimal when formatted, either case when parsed; the braces are required.
struct KRSCOMMONDIALOG_CORE_EXPORT Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    // std::nullopt for anything but the braced text form.
    static constexpr std::optional<Guid> tryParse(std::string_view text);
    static std::optional<Guid> tryParse(std::u16string_view text);
    // CO_E_CLASSSTRING naming the text when it is malformed.
    static Guid parse(std::string_view text);
    // For constants: a malformed literal does not compile.
    static consteval Guid literal(std::string_view text);

    std::string toString() const;
    std::u16string toU16String() const;
    bool isNull() const noexcept { return *this == Guid{}; }

    auto operator<=>(const Guid&) const = default;
};

constexpr std::optional<Guid> Guid::tryParse(std::string_view text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: 38 characters, dashes at fixed places.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    uint8_t bytes[16] = {};
    size_t byte = 0;
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[i + k];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        bytes[byte++] = static_cast<uint8_t>(value);
        i += 2;
    }
    Guid g;
    g.data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
              uint32_t(bytes[3]);
    g.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (size_t k = 0; k < 8; ++k)
        g.data4[k] = bytes[8 + k];
    return g;
}

consteval Guid Guid::literal(std::string_view text) {
    const auto g = tryParse(text);
    if (!g)
        throw "malformed GUID literal";
    return *g;
}

// The interface ids every automation client knows.
namespace iid {
inline constexpr Guid kIUnknown = Guid::literal("{00000000-0000-0000-C000-000000000046}");
inline constexpr Guid kIDispatch = Guid::literal("{00020400-0000-0000-C000-000000000046}");
inline constexpr Guid kIClassFactory = Guid::literal("{00000001-0000-0000-C000-000000000046}");
inline constexpr Guid kIFontDisp = Guid::literal("{BEF6E003-A874-101A-8BBA-00AA00300CAB}");
} // namespace iid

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
// An object variant may hold a null reference (Nothing).
class KRSCOMMONDIALOG_CORE_EXPORT Variant {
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
    // Narrow strings would silently become Booleans through the pointer conversion.
    Variant(const char*) = delete;
    Variant(DispatchPtr v) : m_value(std::move(v)) {}
    template <typename T>
    requires(std::derived_from<T, IDispatch> && !std::same_as<T, IDispatch>)
        Variant(std::shared_ptr<T> v)
        : m_value(DispatchPtr(std::move(v))) {}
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

using DispId = int32_t;

// How a member is invoked; a caller may combine kMethod | kPropertyGet, as automation clients
// do for a call that may be either.
namespace dispatch {
constexpr uint16_t kMethod = 1;
constexpr uint16_t kPropertyGet = 2;
constexpr uint16_t kPropertyPut = 4;
} // namespace dispatch

// The dispatch interface: late-bound access to an object's members by dispatch id or by name.
// Implementations must be owned by a std::shared_ptr (queryInterface hands out the same object).
class KRSCOMMONDIALOG_CORE_EXPORT IDispatch : public std::enable_shared_from_this<IDispatch> {
public:
    virtual ~IDispatch() = default;

    // The dispatch id of the member `name`, compared case-insensitively (ASCII);
    // DISP_E_UNKNOWNNAME naming it when the object has no such member.
    virtual DispId idOfName(std::u16string_view name) const = 0;

    // Invokes member `id`. `args` hold the parameters in declaration order (the first parameter
    // first) and are passed by reference: the member writes its by-reference results into them.
    // For a property put the last element is the new value. The member's result is returned
    // (Empty for none). Failures: DISP_E_MEMBERNOTFOUND for an unknown id or a kind the member
    // does not support, DISP_E_BADPARAMCOUNT for a wrong number of arguments, the conversion's
    // own HRESULT when an argument can't be converted, and the member's own failure.
    virtual Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) = 0;

    // Whether the object offers the interface `iid`; IUnknown and IDispatch always.
    virtual bool supportsInterface(const Guid& iid) const;

    // This same object when it offers `iid`, else E_NOINTERFACE naming the id.
    DispatchPtr queryInterface(const Guid& iid);

    // Shorthands for callers: by name, a method call or property get, and a property put.
    Variant invokeByName(std::u16string_view name, std::span<Variant> args,
                         uint16_t kind = dispatch::kMethod | dispatch::kPropertyGet);
    Variant getProperty(std::u16string_view name);
    void putProperty(std::u16string_view name, Variant value);
};

// The font interface. Its properties are reachable through the dispatch interface too, by name
// or by their standard dispatch ids (Name 0, Size 2, Bold 3, Italic 4, Underline 5,
// Strikethrough 6, Weight 7, Charset 8), as property get and property put.
class KRSCOMMONDIALOG_CORE_EXPORT IFontDisp : public IDispatch {
public:
    static constexpr DispId kDispIdName = 0;
    static constexpr DispId kDispIdSize = 2;
    static constexpr DispId kDispIdBold = 3;
    static constexpr DispId kDispIdItalic = 4;
    static constexpr DispId kDispIdUnderline = 5;
    static constexpr DispId kDispIdStrikethrough = 6;
    static constexpr DispId kDispIdWeight = 7;
    static constexpr DispId kDispIdCharset = 8;

    // IFontDisp besides IUnknown and IDispatch, so that every font object, also a host's own,
    // is taken for a font.
    bool supportsInterface(const Guid& iid) const override;

    virtual std::u16string name() const = 0;
    virtual void setName(std::u16string_view name) = 0;
    // In points; a size that is not a positive finite number is CTL_E_INVALIDPROPERTYVALUE.
    virtual double size() const = 0;
    virtual void setSize(double points) = 0;
    // Bold is a weight of 600 or more; setting it sets the weight to 700, clearing it to 400.
    virtual bool bold() const = 0;
    virtual void setBold(bool bold) = 0;
    virtual bool italic() const = 0;
    virtual void setItalic(bool italic) = 0;
    virtual bool underline() const = 0;
    virtual void setUnderline(bool underline) = 0;
    virtual bool strikethrough() const = 0;
    virtual void setStrikethrough(bool strikethrough) = 0;
    // 0 to 1000 (400 normal, 700 bold); other values are CTL_E_INVALIDPROPERTYVALUE.
    virtual int16_t weight() const = 0;
    virtual void setWeight(int16_t weight) = 0;
    virtual int16_t charset() const = 0;
    virtual void setCharset(int16_t charset) = 0;
};

// The shared reference to a font object that callers pass around.
using FontPtr = std::shared_ptr<IFontDisp>;

// The standard font object. Weight 400, charset 0, no style until set.
class KRSCOMMONDIALOG_CORE_EXPORT StdFont final : public IFontDisp {
public:
    // A size that is not a positive finite number is CTL_E_INVALIDPROPERTYVALUE.
    StdFont(std::u16string name, double points);
    static FontPtr create(std::u16string name, double points);

    DispId idOfName(std::u16string_view name) const override;
    Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) override;
    bool supportsInterface(const Guid& iid) const override;

    std::u16string name() const override { return m_name; }
    void setName(std::u16string_view name) override { m_name = name; }
    double size() const override { return m_size; }
    void setSize(double points) override;
    bool bold() const override { return m_weight >= 600; }
    void setBold(bool bold) override { m_weight = bold ? 700 : 400; }
    bool italic() const override { return m_italic; }
    void setItalic(bool italic) override { m_italic = italic; }
    bool underline() const override { return m_underline; }
    void setUnderline(bool underline) override { m_underline = underline; }
    bool strikethrough() const override { return m_strikethrough; }
    void setStrikethrough(bool strikethrough) override { m_strikethrough = strikethrough; }
    int16_t weight() const override { return m_weight; }
    void setWeight(int16_t weight) override;
    int16_t charset() const override { return m_charset; }
    void setCharset(int16_t charset) override { m_charset = charset; }

private:
    std::u16string m_name;
    double m_size = 0;
    int16_t m_weight = 400;
    int16_t m_charset = 0;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikethrough = false;
};

// The IFontDisp of an object: null for a null reference (Nothing), the same object when it
// offers IFontDisp, else E_NOINTERFACE.
KRSCOMMONDIALOG_CORE_EXPORT FontPtr queryFont(const DispatchPtr& object);

// A class factory, as DllGetClassObject hands it out.
class KRSCOMMONDIALOG_CORE_EXPORT IClassFactory {
public:
    virtual ~IClassFactory(); // out of line: the type information has one home
    // A new instance that offers `iid`; E_NOINTERFACE when the class does not offer it, or the
    // failure of the class's own initialisation.
    virtual DispatchPtr createInstance(const Guid& iid) = 0;
};
using ClassFactoryPtr = std::shared_ptr<IClassFactory>;

// Creates an object by program id, as the automation language's CreateObject does.
//
// A registration in the registry store wins: HKEY_CLASSES_ROOT\<progId>\CLSID names the class
// id, HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 the library. Without a registration of the
// program id, the component installed beside libKRSCommonDialog.so serves: for "Lib.Class" the
// file "libLib.so" in the folder of the libraries (that of libKRSCommonDialogCore.so), which names
// the class id of the program id through its exported DllClassIdFromProgId. The library is loaded
// with dlopen (and stays loaded), its exported DllGetClassObject is asked for the class factory,
// and the factory for an instance offering IDispatch.
//
// Errors: CO_E_CLASSSTRING for a malformed program id or a malformed class id in the store;
// REGDB_E_CLASSNOTREG naming the program id when it is neither registered nor installed, or its
// class has no InprocServer32; CO_E_DLLNOTFOUND naming the file and the loader's message when
// the library can't be loaded; CO_E_ERRORINDLL naming the file when it lacks an entry point or
// its entry point fails; the failure of the object's own initialisation; and the registry
// store's error when the store can't be read.
KRSCOMMONDIALOG_CORE_EXPORT DispatchPtr CreateObject(std::u16string_view progId);

// The entry points that an in-process server exports with C linkage:
//
//   HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** object);
//       For iid IClassFactory or IUnknown stores `new ClassFactoryPtr(...)` into *object; the
//       caller owns it and deletes it. CLASS_E_CLASSNOTAVAILABLE for a class it does not serve.
//   HRESULT DllClassIdFromProgId(const char* progIdUtf8, Guid* clsid);
//       The class id of a program id the library serves; REGDB_E_CLASSNOTREG otherwise.
//   HRESULT DllCanUnloadNow(void);       S_OK when no object of the library is alive, else S_FALSE.
//   HRESULT DllRegisterServer(void);     writes the registration into the registry store.
//   HRESULT DllUnregisterServer(void);   removes it again.
//
// A failing HRESULT leaves its description for takeErrorInfo().
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** object);
using DllClassIdFromProgIdFn = HRESULT (*)(const char* progIdUtf8, Guid* clsid);
using DllEntryFn = HRESULT (*)();

// UTF-8 <-> UTF-16 for the library's boundaries (command line, files, messages). Invalid
// sequences become U+FFFD, so nothing is dropped silently.
KRSCOMMONDIALOG_CORE_EXPORT std::string toUtf8(std::u16string_view text);
KRSCOMMONDIALOG_CORE_EXPORT std::u16string fromUtf8(std::string_view text);

} // namespace KRSCommonDialog
