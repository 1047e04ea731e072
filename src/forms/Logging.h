// The library's diagnostics, the ones no caller can be handed (an error goes to the caller as an
// AutomationError): category "krs.dialogs", which a host or QT_LOGGING_RULES filters by level
// like any Qt category ("krs.dialogs.critical=false").
#pragma once

#include <QLoggingCategory>

namespace KRSCommonDialog::forms {

Q_DECLARE_LOGGING_CATEGORY(lcDialogs)

} // namespace KRSCommonDialog::forms
