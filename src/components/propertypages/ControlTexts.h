#pragma once

#include <QString>

#include <cstdint>

namespace KRSCommonDialog::propertypages {

// The texts of the controls, in the dialog language of the calling thread's string table (the
// language setting, read when the table was built).
struct ControlTexts {
    bool english = false;
    static ControlTexts current();
    QString text(const char* german, const char* englishText) const;
    // "Integer 16", "Double", "String", ... for an automation type code; "Type <n>" otherwise.
    QString dataTypeName(int32_t code) const;
};

} // namespace KRSCommonDialog::propertypages
