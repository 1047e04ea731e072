// Preview and FindPlaceholder against the quadratic reference algorithm, on short texts.
#include "FuzzCommon.h"
#include "reference/PreviewReference.h"

#include <KRSCommonDialog/IndexText.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The reference algorithm is quadratic; short texts keep every run fast.
    if (size > 1024)
        return 0;
    const std::u16string text = krsfuzz::utf16From(data, size);
    const KRSCommonDialog::DateTime now{2002, 4, 7, 9, 8, 7};
    if (KRSCommonDialog::Preview(text, now) != krsref::Preview(text, now))
        std::abort();
    for (KRSCommonDialog::TextPosition pos = 0;
         pos <= static_cast<KRSCommonDialog::TextPosition>(text.size()) + 1; ++pos) {
        KRSCommonDialog::TextPosition start = -1, end = -1;
        krsref::Pos refStart = -1, refEnd = -1;
        const bool found = KRSCommonDialog::FindPlaceholder(text, pos, start, end);
        if (found != krsref::FindPlaceholder(text, pos, refStart, refEnd) || start != refStart ||
            end != refEnd)
            std::abort();
    }
    return 0;
}
