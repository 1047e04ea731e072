// Windows locale ids (LCID) as Qt locales.
#pragma once

#include <QLocale>
#include <cstdint>

namespace KRSCommonDialog::krtools {

// The locale of `lcid` (its language id; the sort id is ignored). A language whose country the
// id does not name takes the language's main country. The neutral and default ids (0, 0x0400,
// 0x0800) and unknown ids give the application's default locale; the invariant id (0x007F)
// gives the C locale.
QLocale localeFromLcid(int32_t lcid);

} // namespace KRSCommonDialog::krtools
