// The tooling surface is the forms layer's display choice and screenshot, the core's string
// table and the service's type library.
#include "Application.h"
#include "GlobalIdentity.h"
#include "Screenshot.h"
#include "resources/MResources.h"
#include "settings/Settings.h"

#include <KRSCommonDialog/Tooling.h>

#include <utility>

namespace KRSCommonDialog::tooling {

void useOffscreenPlatform() {
    forms::useOffscreenPlatform();
}

std::string invisiblePlatform() {
    return forms::invisiblePlatform();
}

void setNoDisplayHint(std::string hint) {
    forms::setNoDisplayHint(std::move(hint));
}

struct ScreenshotOfNextDialog::Private {
    explicit Private(const std::string& file) : shot(file) {}
    forms::ScreenshotOnShow shot;
};

ScreenshotOfNextDialog::ScreenshotOfNextDialog(const std::string& file)
    : d(std::make_unique<Private>(file)) {}

ScreenshotOfNextDialog::~ScreenshotOfNextDialog() = default;

void ScreenshotOfNextDialog::check() const {
    d->shot.check();
}

int32_t loadDialogLanguage() {
    resources::InitResources();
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
