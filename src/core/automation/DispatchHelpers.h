// Helpers for implementing IDispatch from a table of members.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <span>
#include <string_view>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::automation {

struct MemberName {
    DispId id;
    std::u16string_view name;
};

// ASCII case-insensitive, as member names compare.
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

// The id of `name` among `members`; DISP_E_UNKNOWNNAME naming it and `objectName` otherwise.
DispId findMember(std::span<const MemberName> members, std::u16string_view name,
                  std::string_view objectName);

// DISP_E_MEMBERNOTFOUND naming the id (hexadecimal) and `objectName`.
[[noreturn]] void memberNotFound(DispId id, std::string_view objectName);

// DISP_E_BADPARAMCOUNT naming `member` unless `args` has exactly `expected` elements.
void checkArgCount(std::span<const Variant> args, size_t expected, std::string_view member);

// Converts an argument, prefixing the conversion's failure (its HRESULT kept) with the member
// and the parameter it was meant for.
template <typename Convert>
auto convertArgument(std::string_view member, std::string_view parameter, Convert&& convert)
    -> decltype(convert()) {
    try {
        return convert();
    } catch (const AutomationError& e) {
        throw AutomationError(e.hresult(), std::string(member) + ": argument " +
                                               std::string(parameter) + ": " + e.description());
    }
}

// A font argument, converted as convertArgument converts: Empty and Nothing are no font
// (nullptr), an object that offers IFontDisp is that font; another value is a type mismatch.
FontPtr fontArgument(std::string_view member, std::string_view parameter, const Variant& value);

// The property `id` of `object`, read and written by dispatch id.
Variant getProperty(IDispatch& object, DispId id);
void putProperty(IDispatch& object, DispId id, Variant value);

} // namespace KRSCommonDialog::automation

#pragma GCC visibility pop
