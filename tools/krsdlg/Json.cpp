/*
 * Turns the library's strings, variants and fonts into JSON values and prints one as a single
 * line. jsonVariant picks the form from the stored type and calls itself for array elements, so
 * nested arrays keep their shape; its strings and fonts go through the same helpers that callers
 * use directly.
 */
#include "Json.h"

namespace krsdlg {

using KRSCommonDialog::Variant;
using KRSCommonDialog::VarType;

Json jsonText(std::u16string_view text) {
    return Json(KRSCommonDialog::toUtf8(text));
}

Json jsonFont(const KRSCommonDialog::FontPtr& font) {
    if (!font)
        return nullptr;
    return Json{{"Name", jsonText(font->name())}, {"Size", font->size()},
                {"Bold", font->bold()},           {"Italic", font->italic()},
                {"Underline", font->underline()}, {"Strikethrough", font->strikethrough()},
                {"Weight", font->weight()},       {"Charset", font->charset()}};
}

Json jsonVariant(const Variant& value) {
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        return nullptr;
    case VarType::I2:
    case VarType::I4:
        return value.toInt32();
    case VarType::R4:
    case VarType::R8:
        return value.toDouble();
    case VarType::Bool:
        return value.toBool();
    case VarType::BStr:
        return jsonText(value.asString());
    case VarType::Array: {
        Json array = Json::array();
        for (const Variant& element : value.asArray())
            array.push_back(jsonVariant(element));
        return array;
    }
    case VarType::Dispatch: {
        // The pointer is tested first because it may be null; an object that doesn't offer the
        // font interface ends as null too.
        const auto& object = value.asObject();
        if (object && object->supportsInterface(KRSCommonDialog::iid::kIFontDisp))
            return jsonFont(KRSCommonDialog::queryFont(object));
        return nullptr;
    }
    }
    return nullptr;
}

// Indent -1 keeps the dump free of line breaks, and false for ensure_ascii leaves non-ASCII text
// unescaped.
std::string jsonLine(const Json& value) {
    // Replace: the text is UTF-8 already (toUtf8 never yields anything else), so this only
    // guards against a crash should that ever change.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace krsdlg
