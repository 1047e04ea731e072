// The tooling surface is the forms layer's display choice, screenshot and lost display, the
// core's string table and the service's type library.
#include "core/resources/MResources.h"
#include "core/settings/Settings.h"
#include "forms/Application.h"
#include "forms/DisplayLoss.h"
#include "forms/NextWindow.h"
#include "forms/Screenshot.h"
#include "service/GlobalIdentity.h"

#include <KRSCommonDialog/Tooling.h>

#include <utility>

namespace KRSCommonDialog::tooling {

// Passes the tooling calls on to the forms layer, the string resources and the type library,
// adding a check or a conversion where one is needed. Settings for the next dialog are read,
// changed in one field and written back, so a title and a foreign owner window set one after the
// other both hold. The functions that read the language or a string initialise the resources
// first, so a caller need not have opened a dialog before.
void useOffscreenPlatform() {
    forms::useOffscreenPlatform();
}

std::string invisiblePlatform() {
    return forms::invisiblePlatform();
}

void setNoDisplayHint(std::string hint) {
    forms::setNoDisplayHint(std::move(hint));
}

void exitOnLostDisplay(int exitCode, std::function<void(std::string_view message)> report) {
    forms::exitOnLostDisplay(exitCode, std::move(report));
}

struct ScreenshotOfNextDialog::Private {
    explicit Private(const std::string& file) : shot(file) {}
    forms::ScreenshotOnShow shot;
};

ScreenshotOfNextDialog::ScreenshotOfNextDialog(const std::string& file)
    : d(std::make_unique<Private>(file)) {}

// Defaulted here, where Private is complete, because unique_ptr can't delete an incomplete type.
ScreenshotOfNextDialog::~ScreenshotOfNextDialog() = default;

void ScreenshotOfNextDialog::check() const {
    d->shot.check();
}

void setDialogLanguage(int32_t lcid) {
    // The check comes before the override, so a refused id leaves the language as it was.
    if (lcid != settings::kLcidGerman && lcid != settings::kLcidEnglish)
        throw AutomationError(hr::E_INVALIDARG, "The dialog language " + std::to_string(lcid) +
                                                    " is neither 1031 (German) nor 1033 (English)");
    resources::overrideLanguage(lcid);
}

void setTitleOfNextDialog(std::u16string title) {
    forms::NextWindow next = forms::nextWindow();
    next.title = std::move(title);
    forms::setNextWindow(std::move(next));
}

void attachNextDialogTo(uint32_t windowId) {
    forms::NextWindow next = forms::nextWindow();
    next.transientFor = forms::foreignWindow(windowId);
    forms::setNextWindow(std::move(next));
}

int32_t loadDialogLanguage() {
    resources::InitResources();
    // Any offset but the English one is reported as German, 1031.
    return resources::languageOffset() == resources::kEnglishOffset ? settings::kLcidEnglish
                                                                    : settings::kLcidGerman;
}

std::u16string resourceString(int32_t id) {
    resources::InitResources();
    return resources::GetResString(id);
}

std::string typeLibraryText() {
    return typelib::printIdl(service::typeLibrary());
}

} // namespace KRSCommonDialog::tooling
