#include "core/automation/DispatchHelpers.h"
#include "core/automation/OutOfMemory.h"

#include <KRSCommonDialog/Automation.h>

#include <cmath>

namespace KRSCommonDialog {

namespace {

using automation::MemberName;

// Serves the name lookup, the check for known ids and the member names in error texts. A new
// property needs a row here and a case in both switches of invoke; without the case it would be
// handled as Charset.
constexpr MemberName kFontMembers[] = {
    {IFontDisp::kDispIdName, u"Name"},
    {IFontDisp::kDispIdSize, u"Size"},
    {IFontDisp::kDispIdBold, u"Bold"},
    {IFontDisp::kDispIdItalic, u"Italic"},
    {IFontDisp::kDispIdUnderline, u"Underline"},
    {IFontDisp::kDispIdStrikethrough, u"Strikethrough"},
    {IFontDisp::kDispIdWeight, u"Weight"},
    {IFontDisp::kDispIdCharset, u"Charset"},
};

[[noreturn]] void invalidValue(const std::string& what) {
    throw AutomationError(hr::CTL_E_INVALIDPROPERTYVALUE, "Invalid property value: " + what);
}

} // namespace

StdFont::StdFont(std::u16string name, double points) : m_name(std::move(name)) {
    // Goes through the setter so that a font can't be constructed with an invalid size.
    setSize(points);
}

FontPtr StdFont::create(std::u16string name, double points) {
    // The shared_ptr made here is what lets queryInterface call shared_from_this on the font.
    return std::make_shared<StdFont>(std::move(name), points);
}

void StdFont::setSize(double points) {
    // NaN compares false with everything, so points <= 0 alone would let it through.
    if (!std::isfinite(points) || points <= 0)
        invalidValue("a font size must be a positive number of points");
    m_size = points;
}

void StdFont::setWeight(int16_t weight) {
    // Both ends are allowed: 0 and 1000 pass, -1 and 1001 throw.
    if (weight < 0 || weight > 1000)
        invalidValue("a font weight must lie between 0 and 1000, not " + std::to_string(weight));
    m_weight = weight;
}

bool StdFont::supportsInterface(const Guid& iid) const {
    return iid == iid::kIFontDisp || IDispatch::supportsInterface(iid);
}

DispId StdFont::idOfName(std::u16string_view name) const {
    return automation::findMember(kFontMembers, name, "StdFont");
}

Variant StdFont::invoke(DispId id, uint16_t kind, std::span<Variant> args) {
    return automation::translateBadAlloc("StdFont", [&]() -> Variant {
        std::string qualified;
        for (const auto& m : kFontMembers)
            if (m.id == id)
                qualified = "StdFont." + toUtf8(m.name);
        // Rejecting unknown ids here, before the kind is looked at, is what allows the default
        // branches below to stand for Charset.
        if (qualified.empty())
            automation::memberNotFound(id, "StdFont");
        const std::string_view member = qualified;

        // kind is a set of bits and a read is tested first: with both bits set, the call is a read
        // and must have no arguments.
        if (kind & dispatch::kPropertyGet) {
            automation::checkArgCount(args, 0, member);
            switch (id) {
            case kDispIdName:
                return Variant(m_name);
            case kDispIdSize:
                return Variant(m_size);
            case kDispIdBold:
                return Variant(bold());
            case kDispIdItalic:
                return Variant(m_italic);
            case kDispIdUnderline:
                return Variant(m_underline);
            case kDispIdStrikethrough:
                return Variant(m_strikethrough);
            case kDispIdWeight:
                return Variant(m_weight);
            default:
                return Variant(m_charset);
            }
        }
        if (kind & dispatch::kPropertyPut) {
            automation::checkArgCount(args, 1, member);
            const Variant& v = args[0];
            // Wraps the conversion but not the setter. An integer 1500 for Weight converts well
            // and then fails in setWeight with the range message, without the argument prefix; a
            // value that can't be converted gets the prefix.
            auto convert = [&](auto f) { return automation::convertArgument(member, "value", f); };
            switch (id) {
            case kDispIdName:
                setName(convert([&] { return v.toString(); }));
                break;
            case kDispIdSize:
                setSize(convert([&] { return v.toDouble(); }));
                break;
            case kDispIdBold:
                setBold(convert([&] { return v.toBool(); }));
                break;
            case kDispIdItalic:
                setItalic(convert([&] { return v.toBool(); }));
                break;
            case kDispIdUnderline:
                setUnderline(convert([&] { return v.toBool(); }));
                break;
            case kDispIdStrikethrough:
                setStrikethrough(convert([&] { return v.toBool(); }));
                break;
            case kDispIdWeight:
                setWeight(convert([&] { return v.toInt16(); }));
                break;
            default:
                setCharset(convert([&] { return v.toInt16(); }));
                break;
            }
            // A write has no result, so the caller gets an empty Variant.
            return {};
        }
        // The font has properties only.
        automation::memberNotFound(id, "StdFont");
    });
}

} // namespace KRSCommonDialog
