#include "core/automation/TypeLibrary.h"

#include "core/automation/TextCodec.h"

namespace KRSCommonDialog::typelib {

namespace {

// The digit count is a minimum: hex(0x409, 4) gives "0x0409", while a wider value is printed
// whole.
std::string hex(uint32_t value, int digits) {
    return "0x" + text::formatHex(value, digits);
}

// Cuts the first and last character, the braces, because IDL writes the id bare inside uuid().
std::string uuid(const Guid& id) {
    const std::string braced = id.toString();
    return "uuid(" + braced.substr(1, braced.size() - 2) + ")";
}

// Escapes only the quote and the backslash, so C:\a comes out as "C:\\a"; other characters, line
// breaks included, pass through as they are.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// The attribute block "[\n  a,\n  b\n]" with the given indentation.
std::string attributes(const std::vector<std::string>& items, const std::string& indent) {
    std::string out = indent + "[\n";
    for (size_t i = 0; i < items.size(); ++i)
        out += indent + "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    return out + indent + "]\n";
}

// Names come out in table order, and a bit without a table entry is left out: 0x1040 gives "dual",
// then "dispatchable".
std::vector<std::string> flagNames(uint32_t flags) {
    static constexpr std::pair<uint32_t, const char*> kNames[] = {
        {flag::kAppObject, "appobject"},
        {flag::kCanCreate, "creatable"},
        {flag::kPredeclId, "predeclid"},
        {flag::kHidden, "hidden"},
        {flag::kDual, "dual"},
        {flag::kNonExtensible, "nonextensible"},
        {flag::kOleAutomation, "oleautomation"},
        {flag::kDispatchable, "dispatchable"},
    };
    std::vector<std::string> out;
    for (const auto& [bit, name] : kNames)
        if (flags & bit)
            out.emplace_back(name);
    return out;
}

// An unnamed by-reference BSTR with flags 0xA (kOut | kRetval) becomes "[out, retval] BSTR*". The
// star is added to whatever the type already has, so "IFontDisp*" by reference prints as
// "IFontDisp**".
std::string paramText(const Param& p) {
    std::vector<std::string> f;
    if (p.flags & param::kIn)
        f.emplace_back("in");
    if (p.flags & param::kOut)
        f.emplace_back("out");
    if (p.flags & param::kRetval)
        f.emplace_back("retval");
    std::string out = "[";
    for (size_t i = 0; i < f.size(); ++i)
        out += (i ? ", " : "") + f[i];
    out += "] " + std::string(p.type) + (p.byRef ? "*" : "");
    if (!p.name.empty())
        out += " " + std::string(p.name);
    return out;
}

void printInterface(std::string& out, const TypeInfo& t) {
    std::vector<std::string> attrs = {"odl", uuid(t.id)};
    if (!t.helpString.empty())
        attrs.push_back("helpstring(" + quoted(t.helpString) + ")");
    for (auto& f : flagNames(t.flags))
        attrs.push_back(f);
    out += attributes(attrs, "    ");
    out += "    interface " + std::string(t.name) + " : " + std::string(t.related) + " {\n";
    for (const auto& m : t.methods) {
        // The cast prints a negative dispatch id as its 32-bit two's complement, so -4 reads
        // 0xFFFFFFFC. The slot goes into a trailing comment because IDL has no attribute for it.
        out += "        [id(" + hex(static_cast<uint32_t>(m.id), 8) + ")] // slot " +
               std::to_string(m.slot) + "\n";
        out += "        HRESULT " + std::string(m.name) + "(";
        for (size_t i = 0; i < m.params.size(); ++i)
            out += "\n                        " + paramText(m.params[i]) +
                   (i + 1 < m.params.size() ? "," : "");
        out += ");\n";
    }
    out += "    };\n";
}

void printCoClass(std::string& out, const TypeInfo& t) {
    std::vector<std::string> attrs = {uuid(t.id)};
    if (!t.helpString.empty())
        attrs.push_back("helpstring(" + quoted(t.helpString) + ")");
    for (auto& f : flagNames(t.flags))
        attrs.push_back(f);
    out += attributes(attrs, "    ");
    out += "    coclass " + std::string(t.name) + " {\n";
    out += "        [default] interface " + std::string(t.related) + ";\n";
    out += "    };\n";
}

// "public" is fixed text: in IDL it is what puts a typedef of an existing type into the type
// library as an alias.
void printAlias(std::string& out, const TypeInfo& t) {
    std::string attrs = uuid(t.id) + ", public";
    for (auto& f : flagNames(t.flags))
        attrs += ", " + f;
    out += "    typedef [" + attrs + "]\n    " + std::string(t.related) + " " +
           std::string(t.name) + ";\n";
}

void printEnum(std::string& out, const TypeInfo& t) {
    std::string attrs = uuid(t.id);
    if (!t.helpString.empty())
        attrs += ", helpstring(" + quoted(t.helpString) + ")";
    for (auto& f : flagNames(t.flags))
        attrs += ", " + f;
    out += "    typedef [" + attrs + "]\n    enum {\n";
    // Values print as signed decimals, and the last one gets no comma.
    for (size_t i = 0; i < t.values.size(); ++i)
        out += "        " + std::string(t.values[i].name) + " = " +
               std::to_string(t.values[i].value) + (i + 1 < t.values.size() ? ",\n" : "\n");
    out += "    } " + std::string(t.name) + ";\n";
}

} // namespace

// Compares names exactly, case included, and returns the first match. The pointer leads into the
// array behind library.types, which the span doesn't own, so it stays valid as long as that array
// does.
const TypeInfo* findType(const Library& library, std::string_view name) {
    for (const auto& t : library.types)
        if (t.name == name)
            return &t;
    return nullptr;
}

std::string printIdl(const Library& library) {
    std::string out;
    // These six attributes are written even when their text is empty, unlike a type's helpstring,
    // which is then left out.
    out += attributes({uuid(library.id),
                       "version(" + std::to_string(library.majorVersion) + "." +
                           std::to_string(library.minorVersion) + ")",
                       "lcid(" + hex(library.lcid, 4) + ")",
                       "helpstring(" + quoted(library.helpString) + ")",
                       "helpfile(" + quoted(library.helpFile) + ")",
                       "helpcontext(" + hex(library.helpContext, 8) + ")"},
                      "");
    out += "library " + std::string(library.name) + "\n{\n";
    for (const auto& file : library.imports)
        out += "    importlib(" + quoted(file) + ");\n";
    for (const auto& t : library.types) {
        out += "\n";
        // There is no default label, so a compiler that checks enum switches can report a new kind
        // without a printer; at run time such a type would leave just the blank line.
        switch (t.kind) {
        case TypeKind::Interface:
            printInterface(out, t);
            break;
        case TypeKind::CoClass:
            printCoClass(out, t);
            break;
        case TypeKind::Alias:
            printAlias(out, t);
            break;
        case TypeKind::Enum:
            printEnum(out, t);
            break;
        }
    }
    out += "};\n";
    return out;
}

} // namespace KRSCommonDialog::typelib
