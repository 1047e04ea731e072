// The bulk of the dialog texts: captions, tooltips, column headers, messages and the date/time
// token catalogue, German and English.
#include "core/resources/MResources.h"

namespace KRSCommonDialog::resources {

namespace {

// The buttons every dialog has (10 to 12) are common resources (MResources.cpp).
constexpr ResourceText kResourceTable[] = {
    // Picker captions.
    {100, u"Korvana-Item auswählen", u"Select Korvana Item"},
    {200, u"Korvana-Indextext auswählen", u"Select Korvana Index Text"},
    {201, u"Korvana-Indexgruppe auswählen", u"Select Korvana Index Group"},
    {202, u"Korvana-Index-Präfix auswählen", u"Select Korvana Index Prefix"},
    // Index text editor.
    {501, u"Indextext bearbeiten", u"Edit Index Text"},
    {502, u"&Indextext", u"&Index Text"},
    {503, u"Vorschau", u"Preview"},
    {510, u"Parameter", u"Parameter"},
    {511, u"&Vorkommastellen", u"Integral &digits"},
    {512, u"&Nachkommastellen", u"F&ractional digits"},
    {513, u"Führende N&ullen", u"&Leading zeros"},
    {514, u"Ite&ms", u"Ite&ms"},
    {515, u"Inde&xtext", u"Inde&x Text"},
    {516, u"Inde&xgruppe", u"Inde&x Group"},
    {517, u"Item hinzufügen", u"Add Item"},
    {518, u"Item entfernen", u"Remove Item"},
    {519, u"Item nach oben verschieben", u"Move up Item"},
    {520, u"Item nach unten verschieben", u"Move down Item"},
    {521, u"Indextext suchen", u"Search Index Text"},
    {522, u"Indexgruppe suchen", u"Search Index Group"},
    {523, u"Datums-/Zeitformat auswählen", u"Choose Date-/Time format"},
    {530, u"Formatierung", u"Formatting"},
    {531, u"&Einfügen", u"In&sert"},
    {532, u"Formatierung an der Cursor-Position in den Indextext einfügen",
     u"Insert formatting at cursor position into Index Text"},
    {540, u"&Dezimal", u"I&nteger"},
    {541, u"&Fließkomma", u"&Floating point"},
    {542, u"Hexade&zimal", u"H&exadecimal"},
    {543, u"&Oktal", u"&Octal"},
    {544, u"&Binär ", u"&Binary"},
    {545, u"&Text", u"&Text"},
    {546, u"Indextext(fe&st)", u"Index Text (&constant)"},
    {547, u"Indextext(v&ariabel)", u"Index Text (v&ariable)"},
    {548, u"Dat&ums-/Zeitformat (System)", u"&Date-/Time format (System)"},
    {549, u"Datu&ms-/Zeitformat (variabel)", u"Date-/Time format (va&riable)"},
    {590, u"Es ist kein Item zum Einfügen ausgewählt!",
     u"There is no Item selected for insertion!"},
    {591, u"Es ist kein Indextext zum Einfügen angegeben!",
     u"There is no Index Text given for insertion!"},
    {592, u"Es ist keinw Indexgruppe zum Einfügen angegeben!",
     u"There is no Index Group given for insertion!"},
    // Date/time format editor.
    {600, u"Datums-/Zeitformatierung bearbeiten", u"Edit date/time formatting"},
    {601, u"&Formatierungstext", u"&Formatting text"},
    {602, u"&Vorschau", u"&Preview"},
    {603, u"&Datumsformate", u"&Date formats"},
    {604, u"&Zeitformate", u"&Time formats"},
    {605, u"Format", u"Format"},
    {606, u"Beispiel", u"Example"},
    {607, u"Beschreibung", u"Description"},
    {608, u"&Einfügen", u"&Insert"},
    {609, u"", u""},
    // Date/time token catalogue: token|example|description.
    {620, u"d|7|Tag (ein-/zweistellig)", u"d|7|Day (one/two digits)"},
    {621, u"dd|07|Tag (immer zweistellig)", u"dd|07|Day (always two digits)"},
    {622, u"ddd|So|Wochentagsname(abgekürzt)", u"ddd|Su|Name of day (abbreviated)"},
    {623, u"dddd|Sonntag|Wochentagsname", u"dddd|Sunday|Name of day"},
    {624, u"m|4|Monat (ein-/zweistellig)", u"m|4|Month (one/two digits)"},
    {625, u"mm|04|Monat (immer zweistellig)", u"mm|04|Month (always two digits)"},
    {626, u"mmm|Apr|Monatsname(abgekürzt)", u"mmm|Apr|Name of month (abbreviated)"},
    {627, u"mmmm|April|Monatsname", u"mmmm|April|Name of month"},
    {628, u"yy|02|Jahreszahl zweistellig", u"yy|02|Year (two digits)"},
    {629, u"yyyy|2002|Jahreszahl vierstellig", u"yyyy|2002|Year (four digits)"},
    {640, u"h|9|Stunde (ein-/zweistellig)", u"h|9|Hour (one/two digits)"},
    {641, u"hh|09|Stunde (immer zweistellig)", u"hh|09| Hour (always two digits)"},
    {642, u"n|8|Minute (ein-/zweistellig)", u"n|8|Minute (one/two digits)"},
    {643, u"nn|08|Minute (immer zweistellig)", u"nn|08|Minute (always two digits)"},
    {644, u"s|7|Sekunde (ein-/zweistellig)", u"s|7|Second (one/two digits)"},
    {645, u"ss|07|Sekunde (immer zweistellig)", u"ss|07|Second (always two digits)"},
    {646, u"AM/PM|AM|12-Stunden-Anzeige (Großbuchstaben)", u"AM/PM|AM|12-hour clock (upper case)"},
    {647, u"am/pm|am|12-Stunden-Anzeige (Kleinbuchstaben)", u"am/pm|am|12-hour clock (lower case)"},
    {648, u"A/P|A|12-Stunden-Anzeige (Großbuchstaben)", u"A/P|A|12-hour clock (upper case)"},
    {649, u"a/p|a|12-Stunden-Anzeige (Kleinbuchstaben)", u"a/p|a|12-hour clock (lower case)"},
    // The two sentences of the insertion refusal are one text, joined by CR LF.
    {660,
     u"Die Formatierung wird direkt vor/nach der aktuellen Position bereits verwendet\r\n"
     u"Diese Formatierung kann an dieser Stelle nicht eingefügt werden",
     u"This format string is already in use\r\n"
     u"You cannot place this format string here"},
    {700, u"Korvana-Items auswählen", u"Select Korvana Items"},
};

} // namespace

// Exposes the rows as they stand in the array, with both languages side by side and no language
// offset applied. It touches no per-thread state, so it works on a thread that has not run
// InitResources and does not trigger it. The array has static storage, so the span and the text
// pointers in it stay valid for the whole run and need no copy.
std::span<const ResourceText> resourceTableTexts() {
    // The span takes its length from the array type, so a row added to or removed from the table
    // changes the result without a count to maintain here.
    return kResourceTable;
}

// InitResources calls this after it has cleared the thread's table and set the initialised flag.
// Called directly on a thread that is not initialised, the first AddResource runs InitResources,
// which loads both tables; the rows added afterwards find their keys present and change nothing. A
// repeated call is harmless for the same reason, but it also cannot replace a text. The common
// resources are loaded first, so an id used in both tables would keep the common text.
void LoadResourceTable() {
    // Both languages are registered whatever the thread has selected; the selection only decides
    // which key GetResString builds. The order in the braces is therefore fixed: index 0 is stored
    // under the id, index 1 under the id plus 100000. Row 600 becomes R600 for German and R100600
    // for English, and GetResString(600) finds the second when the offset is 100000. Ids must stay
    // below 100000, since a row 100600 would meet the English key of row 600. Neither text pointer
    // may be null, as each is converted to a string.
    for (const auto& e : kResourceTable)
        AddResource(e.id, {e.german, e.english});
}

} // namespace KRSCommonDialog::resources
