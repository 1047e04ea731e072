#include "components/krtools/LocaleIds.h"

#include <algorithm>
#include <iterator>

namespace KRSCommonDialog::krtools {

namespace {

struct LanguageName {
    uint16_t id;
    const char* name;
};

// Language ids whose country matters (the East Asian ones and the system's usual languages).
constexpr LanguageName kLanguages[] = {
    {0x0404, "zh_TW"}, {0x0407, "de_DE"}, {0x0409, "en_US"}, {0x040A, "es_ES"}, {0x040C, "fr_FR"},
    {0x0410, "it_IT"}, {0x0411, "ja_JP"}, {0x0412, "ko_KR"}, {0x0413, "nl_NL"}, {0x0416, "pt_BR"},
    {0x041E, "th_TH"}, {0x0804, "zh_CN"}, {0x0807, "de_CH"}, {0x0809, "en_GB"}, {0x080A, "es_MX"},
    {0x080C, "fr_BE"}, {0x0810, "it_CH"}, {0x0812, "ko_KR"}, {0x0813, "nl_BE"}, {0x0816, "pt_PT"},
    {0x0C04, "zh_HK"}, {0x0C07, "de_AT"}, {0x0C09, "en_AU"}, {0x0C0A, "es_ES"}, {0x0C0C, "fr_CA"},
    {0x1004, "zh_SG"}, {0x1007, "de_LU"}, {0x1009, "en_CA"}, {0x100C, "fr_CH"}, {0x1404, "zh_MO"},
    {0x1407, "de_LI"}, {0x1409, "en_NZ"}, {0x1809, "en_IE"},
};

// Primary language ids (the low ten bits of a language id), for the other countries.
constexpr LanguageName kPrimaryLanguages[] = {
    {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh_CN"}, {0x05, "cs"}, {0x06, "da"},
    {0x07, "de"}, {0x08, "el"}, {0x09, "en"}, {0x0A, "es"},    {0x0B, "fi"}, {0x0C, "fr"},
    {0x0D, "he"}, {0x0E, "hu"}, {0x0F, "is"}, {0x10, "it"},    {0x11, "ja"}, {0x12, "ko"},
    {0x13, "nl"}, {0x14, "nb"}, {0x15, "pl"}, {0x16, "pt"},    {0x18, "ro"}, {0x19, "ru"},
    {0x1A, "hr"}, {0x1B, "sk"}, {0x1D, "sv"}, {0x1E, "th"},    {0x1F, "tr"}, {0x21, "id"},
    {0x22, "uk"}, {0x24, "sl"}, {0x25, "et"}, {0x26, "lv"},    {0x27, "lt"}, {0x2A, "vi"},
    {0x39, "hi"},
};

const char* find(const LanguageName* first, const LanguageName* last, uint16_t id) {
    const auto it =
        std::find_if(first, last, [id](const LanguageName& entry) { return entry.id == id; });
    return it == last ? nullptr : it->name;
}

} // namespace

QLocale localeFromLcid(int32_t lcid) {
    const auto language = static_cast<uint16_t>(static_cast<uint32_t>(lcid) & 0xFFFF);
    if (language == 0x007F)
        return QLocale::c();
    if (const char* name = find(std::begin(kLanguages), std::end(kLanguages), language))
        return QLocale(QString::fromLatin1(name));
    // Sub-language 0 is neutral, 1 the language's main country, 2 and up other countries: all
    // take the language's main country here. Primary language 0 is the neutral locale.
    const auto primary = static_cast<uint16_t>(language & 0x03FF);
    if (const char* name =
            find(std::begin(kPrimaryLanguages), std::end(kPrimaryLanguages), primary))
        return QLocale(QString::fromLatin1(name));
    return QLocale();
}

} // namespace KRSCommonDialog::krtools
