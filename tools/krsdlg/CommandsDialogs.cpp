// The dialog commands: each opens one dialog through its Global method, as a configuration tool
// would, so that what the library reports (a dialog not in this build, no display, a bad
// argument) reaches the user from that one place.
#include "Commands.h"
#include "Json.h"
#include "Messages.h"
#include "Output.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>
#include <KRSCommonDialog/Tooling.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace krsdlg {

namespace {

using namespace KRSCommonDialog;

// --screenshot: the dialog is shown on Qt's offscreen platform, painted into the file, and
// closed as Cancel. Without it the dialog needs a screen a user can answer it on: on a platform
// that shows no window it would wait forever.
class DialogSetup {
public:
    // Throws the AutomationError of a file that can't be written; refused() tells a platform
    // without windows.
    explicit DialogSetup(const Invocation& run) {
        tooling::setNoDisplayHint("pass --screenshot FILE.png to render the dialog into a picture");
        if (run.screenshot) {
            tooling::useOffscreenPlatform();
            m_shot = std::make_unique<tooling::ScreenshotOfNextDialog>(*run.screenshot);
        } else {
            m_invisible = tooling::invisiblePlatform();
            // Qt would end with 1, which reads as Cancel: a lost display is a failure.
            tooling::exitOnLostDisplay(2, [](std::string_view what) { report(std::cerr, what); });
        }
        if (run.title)
            tooling::setTitleOfNextDialog(*run.title);
        if (run.timeout)
            m_timeout = std::make_unique<tooling::CancelNextDialogAfter>(
                std::chrono::seconds(*run.timeout));
        if (run.attach && m_invisible.empty()) {
            try {
                tooling::attachNextDialogTo(*run.attach);
            } catch (const AutomationError& e) {
                throw AutomationError(e.hresult(), std::string(commandName(run.command)) +
                                                       ": --attach: " + e.description());
            }
        }
    }

    // The message when the dialog can't be answered here, else "".
    std::string refused(const Invocation& run) const {
        if (m_invisible.empty())
            return "";
        return std::string(commandName(run.command)) + ": " +
               chosen(say(Text::NoWindowPlatform, {m_invisible}));
    }

    bool screenshot() const { return m_shot != nullptr; }

    // Throws when the picture was not written.
    void check() const {
        if (m_shot)
            m_shot->check();
    }

    // A screenshot closes the dialog as Cancel; the picture is what was asked for. A dialog that
    // --timeout closed is told from one the user cancelled.
    int exitCode(bool confirmed) const {
        if (m_shot || confirmed)
            return 0;
        return m_timeout && m_timeout->expired() ? kTimedOut : 1;
    }

private:
    std::unique_ptr<tooling::CancelNextDialogAfter> m_timeout;
    std::unique_ptr<tooling::ScreenshotOfNextDialog> m_shot;
    std::string m_invisible;
};

void printLine(const Invocation& run, const std::u16string& text) {
    printResult(run, toUtf8(text));
}

void printJson(const Invocation& run, const Json& object) {
    printResult(run, jsonLine(object));
}

// ";"-joined names: a string as it is, an array element by element, Empty and Null as "".
std::u16string joinedNames(const Variant& names) {
    if (names.isEmpty() || names.isNull())
        return u"";
    if (!names.isArray())
        return names.toString();
    std::u16string joined;
    for (const Variant& name : names.asArray()) {
        if (!joined.empty())
            joined += u';';
        joined += name.toString();
    }
    return joined;
}

// One name a line, of a ";"-separated string or an array; with --separator all on one line.
void printNames(const Invocation& run, const Variant& names) {
    std::vector<std::string> list;
    if (names.isArray()) {
        for (const Variant& name : names.asArray())
            list.push_back(toUtf8(name.toString()));
    } else {
        const std::u16string joined = joinedNames(names);
        std::size_t start = 0;
        while (start < joined.size()) {
            const std::size_t end = std::min(joined.find(u';', start), joined.size());
            if (end > start)
                list.push_back(toUtf8(joined.substr(start, end - start)));
            start = end + 1;
        }
    }
    std::cout << namesOutput(list, run.separator, run.null ? '\0' : '\n');
}

} // namespace

int cmdEditDateTime(const Invocation& run) {
    const DialogSetup setup(run);
    if (const std::string refused = setup.refused(run); !refused.empty())
        return fail(refused);
    std::u16string text = run.subject.value_or(u"");

    Global global;
    const bool ok = global.EditDateTimeText(text, 0);
    setup.check();

    if (run.json)
        printJson(run, {{"DateTimeText", jsonText(text)}, {"result", ok}});
    else if (ok)
        printLine(run, text);
    return setup.exitCode(ok);
}

int cmdEditIndextext(const Invocation& run) {
    const DialogSetup setup(run);
    if (const std::string refused = setup.refused(run); !refused.empty())
        return fail(refused);
    std::u16string text = run.subject.value_or(u"");
    // Without --params the list starts empty, as for a caller that passes Null.
    Variant names = run.names ? Variant(*run.names) : Variant::null();
    FontPtr font = run.font ? StdFont::create(run.font->face, run.font->points)
                            : StdFont::create(u"Sans Serif", 8);

    Global global;
    const int32_t lcid = run.lcid ? *run.lcid : tooling::loadDialogLanguage();
    const bool ok = global.EditIndextext(text, names, lcid, font, 0);
    setup.check();

    if (run.json) {
        printJson(run, {{"Indextext", jsonText(text)},
                        {"ParamNames", jsonVariant(names)},
                        {"LCID", lcid},
                        {"Font", jsonFont(font)},
                        {"result", ok}});
    } else if (ok) {
        printLine(run, text);
        printLine(run, joinedNames(names));
    }
    return setup.exitCode(ok);
}

int cmdSelectItem(const Invocation& run) {
    const DialogSetup setup(run);
    if (const std::string refused = setup.refused(run); !refused.empty())
        return fail(refused);
    std::u16string item = run.subject.value_or(u"");
    auto type = static_cast<EItemType>(run.type.value_or(static_cast<int32_t>(EItemType::itAll)));

    Global global;
    const std::u16string chosen = global.SelectItem(item, type);
    setup.check();

    const bool ok = !chosen.empty();
    if (run.json)
        printJson(run, {{"InitItem", jsonText(item)},
                        {"ItemType", static_cast<int32_t>(type)},
                        {"result", jsonText(chosen)}});
    else if (ok)
        printLine(run, chosen);
    return setup.exitCode(ok);
}

int cmdSelectIndextext(const Invocation& run) {
    const DialogSetup setup(run);
    if (const std::string refused = setup.refused(run); !refused.empty())
        return fail(refused);
    std::u16string text = run.subject.value_or(u"");
    auto type = static_cast<EIndexTextType>(
        run.type.value_or(static_cast<int32_t>(EIndexTextType::ittText)));

    Global global;
    const std::u16string chosen = global.SelectIndextext(text, type);
    setup.check();

    const bool ok = !chosen.empty();
    if (run.json)
        printJson(run, {{"InitText", jsonText(text)},
                        {"IndextextType", static_cast<int32_t>(type)},
                        {"result", jsonText(chosen)}});
    else if (ok)
        printLine(run, chosen);
    return setup.exitCode(ok);
}

int cmdMultiSelect(const Invocation& run) {
    const DialogSetup setup(run);
    if (const std::string refused = setup.refused(run); !refused.empty())
        return fail(refused);
    Variant initial = run.names ? Variant(*run.names) : Variant();
    Variant chosen;

    Global global;
    const bool ok = global.MultiSelectItem(initial, chosen);
    setup.check();

    if (run.json)
        printJson(run, {{"InitItems", jsonVariant(initial)},
                        {"ChoosedItems", jsonVariant(chosen)},
                        {"result", ok}});
    else if (ok)
        printNames(run, chosen);
    return setup.exitCode(ok);
}

int cmdItemDataType(const Invocation& run) {
    // The query shows its form off every screen, so it needs no display.
    tooling::useOffscreenPlatform();
    std::u16string name = run.subject.value_or(u"");

    Global global;
    const int32_t code = global.KRCDLGetSilentItemDataType(name);

    if (run.json)
        printJson(run, {{"ItemName", jsonText(name)}, {"result", code}});
    else
        std::cout << code << '\n';
    return 0;
}

} // namespace krsdlg
