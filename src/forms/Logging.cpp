#include "forms/Logging.h"

namespace KRSCommonDialog::forms {

// Warnings and above by default, as Qt's own categories.
Q_LOGGING_CATEGORY(lcDialogs, "krs.dialogs", QtWarningMsg)

} // namespace KRSCommonDialog::forms
