// What a tool built on the library needs beside Global: dialogs rendered into a picture where
// there is no screen, the string table in the configured language and the type library as text.
// krsdlg uses exactly this:
//
//     KRSCommonDialog::tooling::useOffscreenPlatform();            // before the first dialog
//     KRSCommonDialog::tooling::ScreenshotOfNextDialog shot("a.png");
//     KRSCommonDialog::Global().EditDateTimeText(pattern, 0);      // returns as Cancel
//     shot.check();                                                // throws if nothing was written
//
// Everything here runs on the thread that shows the dialogs and throws AutomationError.
#pragma once

#include <KRSCommonDialog/Export.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace KRSCommonDialog::tooling {

// Makes the dialogs render on Qt's offscreen platform, where nothing reaches a screen. Runs
// before the library creates its Qt application; fails with E_UNEXPECTED when an application on
// another platform already runs.
KRSCOMMONDIALOG_EXPORT void useOffscreenPlatform();

// "offscreen" or "minimal" when the dialogs would run on a platform that shows no window to
// anybody (so nobody could answer them), "" otherwise.
KRSCOMMONDIALOG_EXPORT std::string invisiblePlatform();

// Replaces the advice that ends the message of a dialog that finds no display ("set
// QT_QPA_PLATFORM=offscreen to render without one") by the tool's own way of rendering without
// one.
KRSCOMMONDIALOG_EXPORT void setNoDisplayHint(std::string hint);

// When the display goes away while a dialog is open (the X server ends, the Wayland compositor
// quits), Qt's platform layer ends the process with exit code 1, which a script cannot tell
// from Cancel. After this call, `report` is called with one line saying that the display was
// lost and the process ends with `exitCode` instead (at once: nothing else can be shown or
// cleaned up). The same holds when Qt's platform layer fails to open a display that answered a
// moment before, while the library creates its Qt application (Qt would abort the process):
// the one line then says that no display is available and what the platform plugin said. A
// host that does not call it keeps Qt's behaviour.
KRSCOMMONDIALOG_EXPORT void exitOnLostDisplay(int exitCode,
                                              std::function<void(std::string_view message)> report);

// While it lives, the next dialog shown is written into `file` once it has been painted and then
// closed as with its close box, so that its Global method returns as Cancel. The format is the
// one the file's suffix names: PNG for ".png" (and for a name without a suffix, such as a
// device), JPEG for ".jpg" and ".jpeg", BMP for ".bmp", in any case; another suffix throws
// E_INVALIDARG naming the file. The file is opened at once: a place that can't be written throws
// CTL_E_PATHFILEACCESSERROR naming it, both before any dialog shows. The picture replaces a
// regular file only once it is complete; a file created for it is removed again when no picture
// was written.
class KRSCOMMONDIALOG_EXPORT ScreenshotOfNextDialog {
public:
    explicit ScreenshotOfNextDialog(const std::string& file);
    ~ScreenshotOfNextDialog();
    ScreenshotOfNextDialog(const ScreenshotOfNextDialog&) = delete;
    ScreenshotOfNextDialog& operator=(const ScreenshotOfNextDialog&) = delete;

    // Throws the AutomationError of a failed write, or E_FAIL when no dialog was shown.
    void check() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The dialogs and the string table of this process speak `lcid` (1031 German or 1033 English, as
// loadDialogLanguage() returns them) from now on, whatever the language setting says. Another id
// throws E_INVALIDARG.
KRSCOMMONDIALOG_EXPORT void setDialogLanguage(int32_t lcid);

// The next dialog shown gets `title` as its window title in place of its caption.
KRSCOMMONDIALOG_EXPORT void setTitleOfNextDialog(std::u16string title);

// The next dialog shown is transient for the X11 window `windowId` of another program (so that
// the window manager keeps it above that window) and opens centred over it. Starts the library's
// Qt application. Throws E_INVALIDARG naming the id when the X display has no such window, E_FAIL
// when the dialogs run on a platform other than X11.
KRSCOMMONDIALOG_EXPORT void attachNextDialogTo(uint32_t windowId);

// While it lives, the next dialog shown is closed as with its close box once it has been open for
// `delay`, so that its Global method returns as Cancel; expired() then tells that the time ran
// out (a dialog the user answered in time leaves it false). `delay` is at least 1 ms and at most
// about 24 days (INT_MAX ms); another throws E_INVALIDARG.
class KRSCOMMONDIALOG_EXPORT CancelNextDialogAfter {
public:
    explicit CancelNextDialogAfter(std::chrono::milliseconds delay);
    ~CancelNextDialogAfter();
    CancelNextDialogAfter(const CancelNextDialogAfter&) = delete;
    CancelNextDialogAfter& operator=(const CancelNextDialogAfter&) = delete;

    bool expired() const;

private:
    std::shared_ptr<bool> m_expired;
};

// The selection controls of this process read `file` (UTF-8) as the project database from now on,
// whatever the setting "ProjectDatabase" says. Call it before the first dialog or query that
// reads the project. An empty name throws E_INVALIDARG.
KRSCOMMONDIALOG_EXPORT void setProjectDatabase(const std::string& file);

// The settings as the library reads them, and where each comes from. Paths are UTF-8.
struct SettingsOverview {
    // The file read ("" when there is none: every setting has its default), and whether
    // KORVANA_REGISTRY named it.
    std::string readFile;
    bool fromEnvironment = false;
    // Where storeSetting() and removeSetting() write ("" when no such place can be named: neither
    // KORVANA_REGISTRY nor XDG_CONFIG_HOME nor HOME is set).
    std::string userFile;
    // The value "LCID" (1031 when not set) and the dialog language it selects (1031 or 1033;
    // another id keeps German); languageSet is false when the default applies.
    int32_t languageId = 1031;
    int32_t dialogLanguage = 1031;
    bool languageSet = false;
    // The project database the selection controls open, and whether it is the setting's value or
    // setProjectDatabase()'s; "" with Sample: neither names one, so the controls open the sample
    // project installed with them.
    std::string projectDatabase;
    enum class ProjectFrom { Sample, Setting, Process };
    ProjectFrom projectFrom = ProjectFrom::Sample;
};
// Reads the settings anew. A malformed settings file or value throws as the readers do.
KRSCOMMONDIALOG_EXPORT SettingsOverview settingsOverview();

// The settings a tool writes into the user's settings file.
enum class Setting { Language, ProjectDatabase };
// Writes `value` into the user's settings file: for Language 1031 or 1033 (decimal), for
// ProjectDatabase a file name (UTF-8), stored as given. Another language is E_INVALIDARG; a
// store that can't be read or written throws its error, leaving the file as it was.
KRSCOMMONDIALOG_EXPORT void storeSetting(Setting setting, const std::string& value);
// Removes the setting from the user's settings file; false when it held none.
KRSCOMMONDIALOG_EXPORT bool removeSetting(Setting setting);

// Reads the language setting into the calling thread's string table, as Global's constructor
// does, and returns the dialog language: 1033 for English, 1031 for German. A failure of the
// registry store is thrown as is.
KRSCOMMONDIALOG_EXPORT int32_t loadDialogLanguage();

// The text of string table id `id` in the configured language, which it reads as
// loadDialogLanguage() does ("Resource <id> not found" for an id the table lacks).
KRSCOMMONDIALOG_EXPORT std::u16string resourceString(int32_t id);

// The library's type library as IDL-like text.
KRSCOMMONDIALOG_EXPORT std::string typeLibraryText();

} // namespace KRSCommonDialog::tooling
