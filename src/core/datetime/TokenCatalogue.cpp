// The token catalogue, read from the string table.
#include <KRSCommonDialog/DateTimeFormat.h>

#include "core/automation/OutOfMemory.h"
#include "core/resources/MResources.h"

namespace KRSCommonDialog {

namespace {

// Empty fields are kept, so the result has one field more than the text has bars: "a||b" gives
// "a", "" and "b", and an empty text gives one empty field.
std::vector<std::u16string> split(std::u16string_view text) {
    std::vector<std::u16string> fields;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t bar = text.find(u'|', begin);
        fields.emplace_back(
            text.substr(begin, bar == std::u16string_view::npos ? text.npos : bar - begin));
        if (bar == std::u16string_view::npos)
            return fields;
        begin = bar + 1;
    }
}

} // namespace

std::vector<std::u16string> splitCatalogueText(std::u16string_view text) {
    return automation::translateBadAlloc("splitCatalogueText", [&] { return split(text); });
}

std::optional<CatalogueEntry> catalogueEntry(int32_t id) {
    return automation::translateBadAlloc("catalogueEntry", [&]() -> std::optional<CatalogueEntry> {
        std::vector<std::u16string> fields = split(resources::GetResString(id));
        // Only a string with exactly two bars makes an entry, which guarantees that fields 0 to 2
        // exist when they are moved out below.
        if (fields.size() != 3)
            return std::nullopt;
        return CatalogueEntry{std::move(fields[0]), std::move(fields[1]), std::move(fields[2])};
    });
}

} // namespace KRSCommonDialog
