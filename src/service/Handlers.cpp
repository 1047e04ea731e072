// The public help and beep handlers are the forms layer's.
#include "forms/Services.h"

#include <KRSCommonDialog/Handlers.h>

namespace KRSCommonDialog {

HelpHandler setHelpHandler(HelpHandler handler) {
    return forms::setHelpHandler(std::move(handler));
}

BeepHandler setBeepHandler(BeepHandler handler) {
    return forms::setBeepHandler(std::move(handler));
}

} // namespace KRSCommonDialog
