// The dialog commands: each opens one dialog through Global, as a configuration tool would.
#include "Commands.h"
#include "Json.h"

#include "platform/forms/Application.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <iostream>
#include <memory>
#include <optional>

namespace krsdlg {

namespace {

using KRSCommonDialog::fromUtf8;
using KRSCommonDialog::toUtf8;

// The options every dialog command takes, and its positional arguments.
struct DialogArgs {
    std::vector<std::string> positional;
    bool json = false;
    std::optional<std::string> screenshot;
};

// Returns 0 when the arguments were read, otherwise the exit code after the message.
int parseDialogArgs(const Args& args, std::string_view command, size_t maxPositional,
                    DialogArgs& out) {
    const std::string prefix = std::string(command) + ": ";
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--json") {
            out.json = true;
        } else if (!optionsEnded && (arg == "--screenshot" || arg.starts_with("--screenshot="))) {
            if (arg == "--screenshot") {
                if (i + 1 >= args.size())
                    return fail(prefix + "--screenshot needs a file name");
                out.screenshot = args[++i];
            } else {
                out.screenshot = arg.substr(std::string_view("--screenshot=").size());
            }
            if (out.screenshot->empty())
                return fail(prefix + "--screenshot needs a file name");
        } else if (!optionsEnded && arg.size() > 1 && arg.starts_with("--")) {
            return fail(prefix + "unknown option '" + arg + "'");
        } else if (out.positional.size() >= maxPositional) {
            return fail(prefix + "unexpected argument '" + arg + "'");
        } else {
            out.positional.push_back(arg);
        }
    }
    return 0;
}

// --screenshot: the dialog is shown on Qt's offscreen platform, painted into the file, and
// closed as Cancel. Without it, a machine with no display fails cleanly when the dialog opens.
class ScreenshotRequest {
public:
    explicit ScreenshotRequest(const std::optional<std::string>& path) {
        if (!path)
            return;
        KRSCommonDialog::forms::useOffscreenPlatform();
        m_shot = std::make_unique<KRSCommonDialog::forms::ScreenshotOnShow>(*path);
    }
    bool active() const { return m_shot != nullptr; }
    void check() const {
        if (m_shot)
            m_shot->check();
    }

private:
    std::unique_ptr<KRSCommonDialog::forms::ScreenshotOnShow> m_shot;
};

} // namespace

int cmdEditDateTime(const Args& args) {
    DialogArgs a;
    if (const int rc = parseDialogArgs(args, "edit-datetime", 1, a))
        return rc;
    std::u16string text = a.positional.empty() ? std::u16string() : fromUtf8(a.positional[0]);
    const ScreenshotRequest screenshot(a.screenshot);

    KRSCommonDialog::Global global;
    const bool ok = global.EditDateTimeText(text, 0);
    screenshot.check();

    if (a.json) {
        std::cout << JsonObject().add("DateTimeText", text).add("result", ok).str() << '\n';
    } else if (ok) {
        std::cout << toUtf8(text) << '\n';
    }
    // A screenshot closes the dialog as Cancel; the picture is what was asked for.
    if (screenshot.active())
        return 0;
    return ok ? 0 : 1;
}

int cmdEditIndextext(const Args&) {
    return fail("edit-indextext: the index text editor is not available in this build");
}
int cmdSelectItem(const Args&) {
    return fail("select-item: the item picker is not available in this build");
}
int cmdSelectIndextext(const Args&) {
    return fail("select-indextext: the index text picker is not available in this build");
}
int cmdMultiSelect(const Args&) {
    return fail("multi-select: the multiple item picker is not available in this build");
}
int cmdItemDataType(const Args&) {
    return fail("item-datatype: the item data type query is not available in this build");
}

} // namespace krsdlg
