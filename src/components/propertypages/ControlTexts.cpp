/*
 * Chooses between the German and the English wording of a control's texts. current() reads the
 * string table's language once into a flag and text() goes by that flag, so a later change of
 * language does not reach an object already made. dataTypeName() builds on text() to turn a
 * numeric type code into a readable name.
 */
#include "components/propertypages/ControlTexts.h"

#include "core/resources/MResources.h"

namespace KRSCommonDialog::propertypages {

ControlTexts ControlTexts::current() {
    // The language the string table selected from the language setting, so that a control
    // speaks the language of the dialog that hosts it.
    ControlTexts texts;
    texts.english = resources::languageOffset() == resources::kEnglishOffset;
    return texts;
}

QString ControlTexts::text(const char* german, const char* englishText) const {
    return QString::fromUtf8(english ? englishText : german);
}

QString ControlTexts::dataTypeName(int32_t code) const {
    switch (code) {
    case 2:
        return text("Ganzzahl 16", "Integer 16");
    case 3:
        return text("Ganzzahl 32", "Integer 32");
    case 4:
        return text("Gleitkomma 32", "Single");
    case 5:
        return text("Gleitkomma 64", "Double");
    case 8:
        return text("Zeichenkette", "String");
    case 11:
        return text("Boolesch", "Boolean");
    case 16:
        return text("Ganzzahl 8", "Integer 8");
    case 17:
        return text("Vorzeichenlos 8", "Unsigned 8");
    case 18:
        return text("Vorzeichenlos 16", "Unsigned 16");
    case 19:
        return text("Vorzeichenlos 32", "Unsigned 32");
    case 20:
        return text("Ganzzahl 64", "Integer 64");
    case 21:
        return text("Vorzeichenlos 64", "Unsigned 64");
    default:
        // An unlisted code still gets a name that shows its number: 9 becomes "Typ 9" or "Type 9".
        return text("Typ %1", "Type %1").arg(code);
    }
}

} // namespace KRSCommonDialog::propertypages
