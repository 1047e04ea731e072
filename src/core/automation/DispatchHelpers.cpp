#include "core/automation/DispatchHelpers.h"

#include "core/automation/TextCodec.h"

namespace KRSCommonDialog::automation {

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    // Folding replaces one code unit by one, so texts of different length can't be equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (text::asciiLower(a[i]) != text::asciiLower(b[i]))
            return false;
    return true;
}

DispId findMember(std::span<const MemberName> members, std::u16string_view name,
                  std::string_view objectName) {
    // A linear search in table order: of two equal names, the first one's id is returned.
    for (const auto& m : members)
        if (equalsIgnoreCase(m.name, name))
            return m.id;
    throw AutomationError(hr::DISP_E_UNKNOWNNAME, "Unknown name: " + std::string(objectName) +
                                                      " has no member '" + toUtf8(name) + "'");
}

void memberNotFound(DispId id, std::string_view objectName) {
    // The cast keeps a negative id to its 32-bit pattern; widened directly to formatHex's 64-bit
    // parameter it would print sixteen digits.
    throw AutomationError(
        hr::DISP_E_MEMBERNOTFOUND,
        "Member not found: " + std::string(objectName) + " has no member with dispatch id 0x" +
            text::formatHex(static_cast<uint32_t>(id), 8) + " that can be called so");
}

void checkArgCount(std::span<const Variant> args, size_t expected, std::string_view member) {
    if (args.size() != expected)
        throw AutomationError(hr::DISP_E_BADPARAMCOUNT,
                              "Invalid number of parameters: " + std::string(member) + " takes " +
                                  std::to_string(expected) + ", " + std::to_string(args.size()) +
                                  " given");
}

FontPtr fontArgument(std::string_view member, std::string_view parameter, const Variant& value) {
    // The type check and queryFont both run inside convertArgument, so either failure is prefixed
    // with the member and the parameter.
    return convertArgument(member, parameter, [&]() -> FontPtr {
        if (value.isEmpty())
            return nullptr;
        if (!value.isObject())
            throw AutomationError(hr::CTL_E_TYPEMISMATCH,
                                  "Type mismatch: a font object was expected, not " +
                                      value.typeName());
        return queryFont(value.asObject());
    });
}

Variant getProperty(IDispatch& object, DispId id) {
    // Calls invoke directly, so a std::bad_alloc is not translated here, unlike in
    // IDispatch::getProperty, which takes a name.
    return object.invoke(id, dispatch::kPropertyGet, {});
}

void putProperty(IDispatch& object, DispId id, Variant value) {
    object.invoke(id, dispatch::kPropertyPut, std::span<Variant>(&value, 1));
}

} // namespace KRSCommonDialog::automation
