#include "service/GlobalObject.h"

#include "core/automation/DispatchHelpers.h"
#include "core/automation/OutOfMemory.h"
#include "service/GlobalIdentity.h"

#include <array>
#include <atomic>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace KRSCommonDialog::service {

namespace {

// Atomic, because references may be created and dropped on different threads.
std::atomic<int> g_liveObjects{0};

// One argument of a call, converted before the call as the method table says (a conversion
// failure names the method and the parameter), handed to the Global method, and written back
// after a successful call when passed by reference.
template <ArgType T> struct Argument;

// A by-reference result goes back into the caller's variant only when the method changed it, so
// that an argument it left alone keeps the caller's own value and type (a number passed for a
// string stays a number, also after Cancel).
template <> struct Argument<ArgType::String> {
    Argument(std::string_view member, std::string_view parameter, const Variant& v)
        : passed(automation::convertArgument(member, parameter, [&] { return v.toString(); })),
          value(passed) {}
    void writeBack(Variant& arg) {
        if (value != passed)
            arg = Variant(std::move(value));
    }
    std::u16string passed;
    std::u16string value;
};

// A 32-bit integer, or an enum, which takes any 32-bit value.
template <typename Integer> struct IntegerArgument {
    IntegerArgument(std::string_view member, std::string_view parameter, const Variant& v)
        : passed(automation::convertArgument(member, parameter, [&] { return v.toInt32(); })),
          value(static_cast<Integer>(passed)) {}
    void writeBack(Variant& arg) {
        if (static_cast<int32_t>(value) != passed)
            arg = Variant(static_cast<int32_t>(value));
    }
    int32_t passed;
    Integer value;
};
template <> struct Argument<ArgType::Long> : IntegerArgument<int32_t> {
    using IntegerArgument::IntegerArgument;
};
template <> struct Argument<ArgType::ItemType> : IntegerArgument<EItemType> {
    using IntegerArgument::IntegerArgument;
};
template <> struct Argument<ArgType::IndexTextType> : IntegerArgument<EIndexTextType> {
    using IntegerArgument::IntegerArgument;
};

template <> struct Argument<ArgType::Bool> {
    Argument(std::string_view member, std::string_view parameter, const Variant& v)
        : passed(automation::convertArgument(member, parameter, [&] { return v.toBool(); })),
          value(passed) {}
    void writeBack(Variant& arg) {
        if (value != passed)
            arg = Variant(value);
    }
    bool passed;
    bool value;
};

// A variant goes to the method as it came and back as the method left it.
template <> struct Argument<ArgType::Variant> {
    Argument(std::string_view, std::string_view, const Variant& v) : value(v) {}
    void writeBack(Variant& arg) { arg = std::move(value); }
    Variant value;
};

// Empty and Nothing are no font; the caller's variant receives the font the method leaves, and
// stays Empty when it was Empty and the method left no font.
template <> struct Argument<ArgType::Font> {
    Argument(std::string_view member, std::string_view parameter, const Variant& v)
        : value(automation::fontArgument(member, parameter, v)) {}
    void writeBack(Variant& arg) {
        if (value || arg.isObject())
            arg = Variant(DispatchPtr(value));
    }
    FontPtr value;
};

// Calls the method of the table's entry I with `args`, whose count was checked.
template <std::size_t I, std::size_t... K>
Variant call(Global& global, std::span<Variant> args, std::index_sequence<K...>) {
    constexpr const auto& entry = kGlobalMethod<I>;
    // A braced list converts in parameter order, so the first bad argument is the one named.
    std::tuple<Argument<entry.params[K].type>...> converted{
        Argument<entry.params[K].type>(entry.name, entry.params[K].name, args[K])...};
    auto result = (global.*entry.member)(std::get<K>(converted).value...);
    const auto writeBack = [](auto& argument, Variant& arg, bool byRef) {
        if (byRef)
            argument.writeBack(arg);
    };
    (writeBack(std::get<K>(converted), args[K], entry.params[K].byRef), ...);
    return Variant(std::move(result));
}

template <std::size_t I> Variant invokeEntry(Global& global, std::span<Variant> args) {
    constexpr const auto& entry = kGlobalMethod<I>;
    automation::checkArgCount(args, entry.params.size(), entry.name);
    return call<I>(global, args, std::make_index_sequence<entry.params.size()>());
}

struct Entry {
    DispId id;
    Variant (*invoke)(Global& global, std::span<Variant> args);
};

template <std::size_t... I>
constexpr std::array<Entry, sizeof...(I)> entries(std::index_sequence<I...>) {
    return {Entry{kGlobalMethod<I>.id, &invokeEntry<I>}...};
}

constexpr auto kEntries = entries(std::make_index_sequence<kGlobalMethodCount>());

// The members of _Global by name, as its type library names them.
const std::vector<automation::MemberName>& memberNames() {
    // Built once, on first use. Names are widened character by character, which is right for ASCII
    // names only.
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> all;
        for (const auto& method : globalInterface().methods)
            all.emplace_back(method.name.begin(), method.name.end());
        return all;
    }();
    // Relies on names having the order of the method table: names[1] is SelectItem and gets the id
    // of methods[1].
    static const std::vector<automation::MemberName> members = [] {
        std::vector<automation::MemberName> all;
        for (std::size_t i = 0; i < names.size(); ++i)
            all.push_back({globalInterface().methods[i].id, names[i]});
        return all;
    }();
    return members;
}

} // namespace

ModuleReference::ModuleReference() {
    ++g_liveObjects;
}
// A copy is one more live object and its destructor will count down, so it has to count up as
// well; otherwise the count would reach zero too early.
ModuleReference::ModuleReference(const ModuleReference&) {
    ++g_liveObjects;
}
ModuleReference::~ModuleReference() {
    --g_liveObjects;
}
int ModuleReference::liveCount() {
    return g_liveObjects.load();
}

DispId GlobalObject::idOfName(std::u16string_view name) const {
    return automation::findMember(memberNames(), name, "_Global");
}

// The two earlier ids lead to the same object, so a client that asks for _Global by one of them is
// still served.
bool GlobalObject::supportsInterface(const Guid& iid) const {
    return iid == kIidGlobal || iid == kIidGlobalV0 || iid == kIidGlobalV1 ||
           IDispatch::supportsInterface(iid);
}

Variant GlobalObject::invoke(DispId id, uint16_t kind, std::span<Variant> args) {
    return automation::translateBadAlloc("_Global", [&] { return invokeMember(id, kind, args); });
}

Variant GlobalObject::invokeMember(DispId id, uint16_t kind, std::span<Variant> args) {
    // Methods only; automation clients may ask for a call as method or property get.
    if (!(kind & (dispatch::kMethod | dispatch::kPropertyGet)))
        automation::memberNotFound(id, "_Global");
    for (const Entry& entry : kEntries)
        if (entry.id == id)
            return entry.invoke(m_global, args);
    automation::memberNotFound(id, "_Global");
}

// The new object counts itself through its ModuleReference member until the last shared pointer
// lets go.
DispatchPtr createGlobalObject() {
    return std::make_shared<GlobalObject>();
}

} // namespace KRSCommonDialog::service
