// The tooling surface is the forms layer's display choice, screenshot and lost display, the
// core's string table and the service's type library.
#include "core/registry/RegistryStore.h"
#include "core/resources/MResources.h"
#include "core/settings/Settings.h"
#include "forms/Application.h"
#include "forms/DisplayLoss.h"
#include "forms/NextWindow.h"
#include "forms/Screenshot.h"
#include "service/GlobalIdentity.h"

#include <KRSCommonDialog/Tooling.h>

#include <climits>
#include <cstdlib>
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

void exitOnLostDisplay(int exitCode, std::function<void(std::string_view message)> report) {
    forms::exitOnLostDisplay(exitCode, std::move(report));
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

void setDialogLanguage(int32_t lcid) {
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

CancelNextDialogAfter::CancelNextDialogAfter(std::chrono::milliseconds delay)
    : m_expired(std::make_shared<bool>(false)) {
    if (delay.count() < 1 || delay.count() > INT_MAX)
        throw AutomationError(hr::E_INVALIDARG, "The time " + std::to_string(delay.count()) +
                                                    " ms to close a dialog after is not between 1 "
                                                    "ms and " +
                                                    std::to_string(INT_MAX) + " ms");
    forms::NextWindow next = forms::nextWindow();
    next.closeAfter = delay;
    next.expired = m_expired;
    forms::setNextWindow(std::move(next));
}

CancelNextDialogAfter::~CancelNextDialogAfter() {
    // A dialog that was never shown must not inherit the time limit.
    forms::NextWindow next = forms::nextWindow();
    if (next.expired == m_expired) {
        next.closeAfter.reset();
        next.expired.reset();
        forms::setNextWindow(std::move(next));
    }
}

bool CancelNextDialogAfter::expired() const {
    return *m_expired;
}

void setProjectDatabase(const std::string& file) {
    if (file.empty())
        throw AutomationError(hr::E_INVALIDARG, "The project database needs a file name");
    settings::overrideProjectDatabase(std::filesystem::path(file));
}

SettingsOverview settingsOverview() {
    SettingsOverview overview;
    if (const auto file = registry::readLocation())
        overview.readFile = file->string();
    overview.fromEnvironment = std::getenv("KORVANA_REGISTRY") != nullptr;
    try {
        overview.userFile = settings::userFile().string();
    } catch (const AutomationError&) {
        // No place to write to is no failure of reading.
    }
    overview.languageId = settings::languageId();
    overview.languageSet = settings::fileHolding(settings::Value::Language).has_value();
    overview.dialogLanguage = overview.languageId == settings::kLcidEnglish ? settings::kLcidEnglish
                                                                            : settings::kLcidGerman;
    const bool overridden = settings::projectDatabaseOverride().has_value();
    if (const auto project = settings::projectDatabase()) {
        overview.projectDatabase = project->string();
        overview.projectFrom = overridden ? SettingsOverview::ProjectFrom::Process
                                          : SettingsOverview::ProjectFrom::Setting;
    }
    return overview;
}

void storeSetting(Setting setting, const std::string& value) {
    if (setting == Setting::ProjectDatabase) {
        if (value.empty())
            throw AutomationError(hr::E_INVALIDARG, "The project database needs a file name");
        settings::storeProjectDatabase(std::filesystem::path(value));
        return;
    }
    const int32_t lcid = value == "1033"   ? settings::kLcidEnglish
                         : value == "1031" ? settings::kLcidGerman
                                           : 0;
    if (lcid == 0)
        throw AutomationError(hr::E_INVALIDARG, "The dialog language " + value +
                                                    " is neither 1031 (German) nor 1033 (English)");
    settings::storeLanguageId(lcid);
}

bool removeSetting(Setting setting) {
    return settings::removeValue(setting == Setting::Language ? settings::Value::Language
                                                              : settings::Value::ProjectDatabase);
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
