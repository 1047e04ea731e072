// The index text checker on any text: it never fails, every finding lies within the text and
// the findings come in order, the same text always gives the same findings, every finding has a
// message in both languages, and the length rule fires exactly beyond the editor's length.
#include "FuzzCommon.h"

#include <KRSCommonDialog/IndexTextCheck.h>

#include <cstdlib>

using namespace KRSCommonDialog;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte sets the context: a parameter count (or none) and whether names are looked
    // up (a name exists when its length is even: deterministic, and both answers occur).
    const uint8_t setting = data[0];
    const std::u16string text = krsfuzz::utf16From(data + 1, size - 1);
    IndexTextCheckContext context;
    if (setting & 0x80)
        context.parameterCount = setting & 0x3F;
    if (setting & 0x40) {
        context.indexTextExists = [](std::u16string_view n) { return n.size() % 2 == 0; };
        context.indexGroupExists = [](std::u16string_view n) { return n.size() % 3 != 0; };
    }

    const std::vector<IndexTextFinding> findings = CheckIndexText(text, context);
    if (CheckIndexText(text, context) != findings)
        std::abort();
    const auto length = static_cast<TextPosition>(text.size());
    TextPosition previous = 1;
    bool tooLong = false;
    for (const IndexTextFinding& f : findings) {
        if (f.start < 1 || f.start > f.end || f.end > length || f.start < previous)
            std::abort();
        previous = f.start;
        tooLong = tooLong || f.code == IndexTextFindingCode::TextTooLong;
        if (IndexTextFindingName(f.code) == "unknown")
            std::abort();
        for (const auto language :
             {IndexTextMessageLanguage::German, IndexTextMessageLanguage::English})
            if (IndexTextFindingMessage(f, text, language).empty())
                std::abort();
    }
    if (tooLong != (length > kIndexTextEditorLength))
        std::abort();
    return 0;
}
