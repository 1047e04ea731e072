#include "components/propertypages/TypeFilter.h"

#include <KRSCommonDialog/SelectionTypes.h>

#include <algorithm>
#include <iterator>

namespace KRSCommonDialog::propertypages {

namespace {
constexpr int32_t kIntegerBit = static_cast<int32_t>(EItemType::itInteger);
constexpr int32_t kNumericBit = static_cast<int32_t>(EItemType::itNumeric);
constexpr int32_t kAllBit = static_cast<int32_t>(EItemType::itAll);
constexpr int32_t kIntegerCodes[] = {2, 3, 16, 17, 18, 19, 20, 21};
constexpr int32_t kFloatingCodes[] = {4, 5};

bool isInteger(int32_t code) {
    return std::find(std::begin(kIntegerCodes), std::end(kIntegerCodes), code) !=
           std::end(kIntegerCodes);
}
bool isFloating(int32_t code) {
    return std::find(std::begin(kFloatingCodes), std::end(kFloatingCodes), code) !=
           std::end(kFloatingCodes);
}
} // namespace

bool passesTypeFilter(int32_t code, int32_t filter) {
    if ((filter & kAllBit) || !(filter & (kIntegerBit | kNumericBit)))
        return true;
    if (filter & kNumericBit)
        return isInteger(code) || isFloating(code);
    return isInteger(code);
}

std::vector<int32_t> typeFilterCodes(int32_t filter) {
    if ((filter & kAllBit) || !(filter & (kIntegerBit | kNumericBit)))
        return {};
    std::vector<int32_t> codes(std::begin(kIntegerCodes), std::end(kIntegerCodes));
    if (filter & kNumericBit)
        codes.insert(codes.end(), std::begin(kFloatingCodes), std::end(kFloatingCodes));
    return codes;
}

} // namespace KRSCommonDialog::propertypages
