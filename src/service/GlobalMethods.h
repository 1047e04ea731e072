// The methods of _Global, described once: name, dispatch id, parameters (name, automation type,
// by reference or by value) and result type. The type library prints this table, GlobalObject
// dispatches through it by id and by name and converts and checks the arguments as it says, and
// the compiler checks it against the C++ methods of Global. A new method is a line here and the
// method in Global.
#pragma once

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace KRSCommonDialog::service {

// The automation types at the interface, each with its C++ type in Global (CppTypeOf below).
enum class ArgType { String, Variant, Long, Bool, Font, ItemType, IndexTextType };

struct ParamEntry {
    std::string_view name;
    ArgType type;
    bool byRef;
};

constexpr ParamEntry byRef(std::string_view name, ArgType type) {
    return {name, type, true};
}
constexpr ParamEntry byValue(std::string_view name, ArgType type) {
    return {name, type, false};
}

// One method: `Member` is the Global method it calls.
template <auto Member, std::size_t N> struct MethodEntry {
    static constexpr auto member = Member;
    std::string_view name;
    DispId id;
    ArgType result;
    std::array<ParamEntry, N> params;
};

template <auto Member, typename... Params>
constexpr MethodEntry<Member, sizeof...(Params)> method(std::string_view name, DispId id,
                                                        ArgType result, Params... params) {
    return {name, id, result, {params...}};
}

// In interface slot order (slot 1 first).
inline constexpr auto kGlobalMethods = std::tuple{
    method<&Global::EditIndextext>(
        "EditIndextext", 0x60030003, ArgType::Bool, byRef("Indextext", ArgType::String),
        byRef("ParamNames", ArgType::Variant), byValue("LCID", ArgType::Long),
        byRef("Font", ArgType::Font), byValue("Authorization", ArgType::Long)),
    method<&Global::SelectItem>("SelectItem", 0x60030004, ArgType::String,
                                byRef("InitItem", ArgType::String),
                                byRef("ItemType", ArgType::ItemType)),
    method<&Global::SelectIndextext>("SelectIndextext", 0x60030005, ArgType::String,
                                     byRef("InitText", ArgType::String),
                                     byRef("IndextextType", ArgType::IndexTextType)),
    method<&Global::EditDateTimeText>("EditDateTimeText", 0x60030006, ArgType::Bool,
                                      byRef("DateTimeText", ArgType::String),
                                      byValue("Authorization", ArgType::Long)),
    method<&Global::KRCDLGetSilentItemDataType>("KRCDLGetSilentItemDataType", 0x60030007,
                                                ArgType::Long, byRef("ItemName", ArgType::String)),
    method<&Global::MultiSelectItem>("MultiSelectItem", 0x60030008, ArgType::Bool,
                                     byRef("InitItems", ArgType::Variant),
                                     byRef("ChoosedItems", ArgType::Variant)),
};

inline constexpr std::size_t kGlobalMethodCount = std::tuple_size_v<decltype(kGlobalMethods)>;

// The dispatch id of the table's entry for `Member`.
template <auto Member> consteval DispId dispIdOf() {
    DispId id = 0;
    std::apply(
        [&](const auto&... entry) {
            const auto match = [&](const auto& s) {
                if constexpr (std::is_same_v<std::remove_const_t<decltype(s.member)>,
                                             decltype(Member)>)
                    if (s.member == Member)
                        id = s.id;
            };
            (match(entry), ...);
        },
        kGlobalMethods);
    if (id == 0)
        throw "the method is not in the table of _Global";
    return id;
}

// The C++ type of an automation type in the methods of Global.
template <ArgType T> struct CppTypeOf;
template <> struct CppTypeOf<ArgType::String> { using type = std::u16string; };
template <> struct CppTypeOf<ArgType::Variant> { using type = Variant; };
template <> struct CppTypeOf<ArgType::Long> { using type = int32_t; };
template <> struct CppTypeOf<ArgType::Bool> { using type = bool; };
template <> struct CppTypeOf<ArgType::Font> { using type = FontPtr; };
template <> struct CppTypeOf<ArgType::ItemType> { using type = EItemType; };
template <> struct CppTypeOf<ArgType::IndexTextType> { using type = EIndexTextType; };

// The C++ parameter a table parameter stands for: a reference when passed by reference.
template <ArgType T, bool ByRef>
using CppParamOf =
    std::conditional_t<ByRef, typename CppTypeOf<T>::type&, typename CppTypeOf<T>::type>;

template <typename MemberPointer> struct MemberTraits;
template <typename R, typename... Args> struct MemberTraits<R (Global::*)(Args...)> {
    using Result = R;
    using Params = std::tuple<Args...>;
};

template <std::size_t I> inline constexpr const auto& kGlobalMethod = std::get<I>(kGlobalMethods);

template <std::size_t I>
using MethodTraits = MemberTraits<std::remove_const_t<decltype(kGlobalMethod<I>.member)>>;

template <std::size_t I, std::size_t... K>
consteval bool parametersMatch(std::index_sequence<K...>) {
    using Params = typename MethodTraits<I>::Params;
    return (std::is_same_v<
                std::tuple_element_t<K, Params>,
                CppParamOf<kGlobalMethod<I>.params[K].type, kGlobalMethod<I>.params[K].byRef>> &&
            ...);
}

// Whether the table's entry I describes the C++ method it names: same count, same types, same
// passing, same result.
template <std::size_t I> consteval bool matchesItsMethod() {
    constexpr std::size_t count = std::tuple_size_v<typename MethodTraits<I>::Params>;
    if constexpr (count != kGlobalMethod<I>.params.size()) {
        return false;
    } else {
        constexpr bool sameResult =
            std::is_same_v<typename MethodTraits<I>::Result,
                           typename CppTypeOf<kGlobalMethod<I>.result>::type>;
        return sameResult && parametersMatch<I>(std::make_index_sequence<count>());
    }
}

// Names compare ignoring ASCII case at the dispatch interface.
constexpr bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// No two entries share a dispatch id or a name, else one of them could never be called.
consteval bool idsAndNamesUnique() {
    return std::apply(
        [](const auto&... entry) {
            const std::array<DispId, sizeof...(entry)> ids{entry.id...};
            const std::array<std::string_view, sizeof...(entry)> names{entry.name...};
            for (std::size_t i = 0; i < ids.size(); ++i)
                for (std::size_t k = i + 1; k < ids.size(); ++k)
                    if (ids[i] == ids[k] || sameName(names[i], names[k]))
                        return false;
            return true;
        },
        kGlobalMethods);
}

template <std::size_t... I> consteval bool allMatchTheirMethods(std::index_sequence<I...>) {
    return (matchesItsMethod<I>() && ...);
}

static_assert(allMatchTheirMethods(std::make_index_sequence<kGlobalMethodCount>()),
              "an entry of kGlobalMethods differs from the Global method it names");
static_assert(idsAndNamesUnique(), "two entries of kGlobalMethods share a dispatch id or a name");

} // namespace KRSCommonDialog::service
