// The dialogs from Python: each opens one dialog through its Global method with the
// interpreter's lock released, modal over a PyQt6 host's widget where one is given; the
// screenshot of the next dialog; the dialog language.
#include "Convert.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>
#include <KRSCommonDialog/Tooling.h>

#include <pybind11/stl.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace krspy {

using namespace KRSCommonDialog;

namespace {

// How many screenshots of the next dialog are pending: with one, a dialog on the offscreen
// platform is painted and closed, so nobody needs to answer it.
int g_pendingScreenshots = 0;
// Set by tests that answer the dialogs themselves on the offscreen platform.
bool g_invisibleAllowed = false;

const char* const kNoDisplayHint =
    "use krscommondialog.screenshot_of_next_dialog(FILE) to render the dialog into a picture";

// Refuses what can't work before anything is shown: a call from a thread that does not run the
// application, and a dialog on a platform that shows no window (nobody could answer it).
void beforeDialog(const char* function) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        throw AutomationError(hr::RPC_E_WRONG_THREAD,
                              std::string("krscommondialog.") + function +
                                  ": dialogs run only on the thread that runs the QApplication "
                                  "(the library is apartment-threaded); this call came from "
                                  "another thread");
    if (!app && ::gettid() != ::getpid())
        throw AutomationError(hr::RPC_E_WRONG_THREAD,
                              std::string("krscommondialog.") + function +
                                  ": the first dialog must be opened on the main thread, where "
                                  "the Qt application is created");
    tooling::setNoDisplayHint(kNoDisplayHint);
    rememberDialogLanguage(std::nullopt);
    if (g_pendingScreenshots > 0 || g_invisibleAllowed)
        return;
    if (const std::string invisible = tooling::invisiblePlatform(); !invisible.empty())
        throw AutomationError(hr::E_FAIL, std::string("krscommondialog.") + function + ": the " +
                                              invisible +
                                              " platform (QT_QPA_PLATFORM) shows no window, so "
                                              "nobody could answer the dialog; " +
                                              kNoDisplayHint);
}

// Makes the first top-level window shown while it lives (the dialog) transient for the host's
// window and centres it there; the library's dialogs are application-modal, so the host's
// window is blocked until the dialog closes.
class ParentOfNextDialog : public QObject {
public:
    explicit ParentOfNextDialog(QWidget* parent) : m_parent(parent ? parent->window() : nullptr) {
        if (m_parent)
            qApp->installEventFilter(this);
    }
    ~ParentOfNextDialog() override {
        if (qApp)
            qApp->removeEventFilter(this);
    }
    ParentOfNextDialog(const ParentOfNextDialog&) = delete;
    ParentOfNextDialog& operator=(const ParentOfNextDialog&) = delete;

    bool eventFilter(QObject* object, QEvent* event) override {
        // Show reaches a widget before its platform window is mapped: the window manager sees
        // the transient parent from the start.
        if (event->type() != QEvent::Show || !m_parent || m_done)
            return false;
        auto* widget = qobject_cast<QWidget*>(object);
        // The library's dialogs are modal; a window of the host's own is left alone.
        if (!widget || !widget->isWindow() || widget == m_parent ||
            widget->windowModality() == Qt::NonModal)
            return false;
        m_done = true;
        qApp->removeEventFilter(this);
        if (QWindow* own = widget->windowHandle())
            own->setTransientParent(m_parent->windowHandle());
        const QRect over = m_parent->frameGeometry();
        QRect placed = widget->frameGeometry();
        placed.moveCenter(over.center());
        if (const QScreen* screen = m_parent->screen()) {
            const QRect area = screen->availableGeometry();
            placed.moveLeft(
                std::max(area.left(), std::min(placed.left(), area.right() - placed.width() + 1)));
            placed.moveTop(
                std::max(area.top(), std::min(placed.top(), area.bottom() - placed.height() + 1)));
        }
        widget->move(placed.topLeft());
        return false;
    }

private:
    QPointer<QWidget> m_parent;
    bool m_done = false;
};

QWidget* parentWidget(std::uintptr_t address) {
    return reinterpret_cast<QWidget*>(address);
}

// ";"-separated names, or an array of names, as a tuple; Empty and Null as ().
py::tuple namesOf(const Variant& names) {
    std::vector<std::u16string> list;
    if (names.isArray()) {
        for (const Variant& name : names.asArray())
            list.push_back(name.toString());
    } else if (!names.isEmpty() && !names.isNull()) {
        const std::u16string joined = names.toString();
        std::size_t start = 0;
        while (start <= joined.size() && !joined.empty()) {
            const std::size_t stop = std::min(joined.find(u';', start), joined.size());
            if (stop > start)
                list.push_back(joined.substr(start, stop - start));
            start = stop + 1;
        }
    }
    py::tuple out(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        out[i] = toPython(list[i]);
    return out;
}

std::u16string joinNames(py::handle names, const char* what) {
    if (PyUnicode_Check(names.ptr()))
        return toU16(names, what);
    std::u16string joined;
    for (py::handle name : names) {
        if (!joined.empty())
            joined += u';';
        joined += toU16(name, what);
    }
    return joined;
}

py::object editIndextext(py::handle text, py::handle params, FontPtr font,
                         std::optional<int32_t> lcid, std::uintptr_t parent) {
    std::u16string indextext = toU16(text, "text");
    const std::u16string joined = params.is_none() ? std::u16string() : joinNames(params, "params");
    beforeDialog("edit_indextext");
    // An empty list is passed as Null, as by a caller that has no parameters.
    Variant names = joined.empty() ? Variant::null() : Variant(joined);
    if (!font)
        font = StdFont::create(u"Sans Serif", 8);
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ParentOfNextDialog over(parentWidget(parent));
        Global global;
        const int32_t language = lcid ? *lcid : tooling::loadDialogLanguage();
        ok = global.EditIndextext(indextext, names, language, font, 0);
    }
    if (!ok)
        return py::none();
    return py::make_tuple(toPython(indextext), namesOf(names));
}

py::object editDateTime(py::handle pattern, std::uintptr_t parent) {
    std::u16string text = toU16(pattern, "pattern");
    beforeDialog("edit_datetime");
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ParentOfNextDialog over(parentWidget(parent));
        ok = Global().EditDateTimeText(text, 0);
    }
    return ok ? py::object(toPython(text)) : py::none();
}

py::object selectItem(py::handle name, int32_t type, std::uintptr_t parent) {
    std::u16string init = toU16(name, "name");
    beforeDialog("select_item");
    auto itemType = static_cast<EItemType>(type);
    std::u16string chosen;
    {
        py::gil_scoped_release unlocked;
        ParentOfNextDialog over(parentWidget(parent));
        chosen = Global().SelectItem(init, itemType);
    }
    return chosen.empty() ? py::none() : py::object(toPython(chosen));
}

py::object selectIndextext(py::handle name, int32_t type, std::uintptr_t parent) {
    std::u16string init = toU16(name, "name");
    beforeDialog("select_indextext");
    auto textType = static_cast<EIndexTextType>(type);
    std::u16string chosen;
    {
        py::gil_scoped_release unlocked;
        ParentOfNextDialog over(parentWidget(parent));
        chosen = Global().SelectIndextext(init, textType);
    }
    return chosen.empty() ? py::none() : py::object(toPython(chosen));
}

py::object multiSelect(py::handle items, std::uintptr_t parent) {
    const std::u16string joined = items.is_none() ? std::u16string() : joinNames(items, "items");
    beforeDialog("multi_select");
    Variant initial = joined.empty() ? Variant() : Variant(joined);
    Variant chosen;
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ParentOfNextDialog over(parentWidget(parent));
        ok = Global().MultiSelectItem(initial, chosen);
    }
    return ok ? py::object(namesOf(chosen)) : py::none();
}

int32_t itemDataType(py::handle name) {
    std::u16string item = toU16(name, "name");
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        throw AutomationError(hr::RPC_E_WRONG_THREAD,
                              "krscommondialog.item_datatype: call it on the thread that runs the "
                              "QApplication (the library is apartment-threaded)");
    py::gil_scoped_release unlocked;
    try {
        return Global().KRCDLGetSilentItemDataType(item);
    } catch (const AutomationError& e) {
        // The query shows its form off every screen: without a display it runs offscreen, as
        // long as no application was started on another platform.
        if (e.hresult() != hr::E_FAIL || QCoreApplication::instance())
            throw;
        tooling::useOffscreenPlatform();
        return Global().KRCDLGetSilentItemDataType(item);
    }
}

// The screenshot of the next dialog, as the context manager of the package holds it.
class Screenshot {
public:
    explicit Screenshot(const std::string& file) {
        tooling::useOffscreenPlatform();
        m_shot = std::make_unique<tooling::ScreenshotOfNextDialog>(file);
        ++g_pendingScreenshots;
    }
    ~Screenshot() { close(); }
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    void check() const {
        if (!m_shot)
            throw AutomationError(hr::E_UNEXPECTED, "krscommondialog: the screenshot is closed");
        m_shot->check();
    }
    void close() {
        if (m_shot) {
            m_shot.reset();
            --g_pendingScreenshots;
        }
    }

private:
    std::unique_ptr<tooling::ScreenshotOfNextDialog> m_shot;
};

} // namespace

void defineDialogs(py::module_& m) {
    py::class_<StdFont, std::shared_ptr<StdFont>>(m, "Font", R"(A font for the index text editor.

Font(name="Sans Serif", size=8.0): name and size in points, with bold, italic, underline,
strikethrough and weight (400 normal, 700 bold) as properties.)")
        .def(py::init([](py::handle name, double size) {
                 return std::make_shared<StdFont>(toU16(name, "name"), size);
             }),
             py::arg("name") = "Sans Serif", py::arg("size") = 8.0)
        .def_property(
            "name", [](const StdFont& f) { return toPython(f.name()); },
            [](StdFont& f, py::handle name) { f.setName(toU16(name, "name")); })
        .def_property("size", &StdFont::size, &StdFont::setSize)
        .def_property("bold", &StdFont::bold, &StdFont::setBold)
        .def_property("italic", &StdFont::italic, &StdFont::setItalic)
        .def_property("underline", &StdFont::underline, &StdFont::setUnderline)
        .def_property("strikethrough", &StdFont::strikethrough, &StdFont::setStrikethrough)
        .def_property("weight", &StdFont::weight, &StdFont::setWeight)
        .def("__repr__", [](const StdFont& f) {
            return py::str("Font({!r}, {})").format(toPython(f.name()), f.size());
        });

    m.def(
        "_edit_indextext",
        [](py::handle text, py::handle params, std::shared_ptr<StdFont> font,
           std::optional<int32_t> lcid, std::uintptr_t parent) {
            return editIndextext(text, params, std::move(font), lcid, parent);
        },
        py::arg("text"), py::arg("params"), py::arg("font").none(true), py::arg("lcid").none(true),
        py::arg("parent"));
    m.def("_edit_datetime", &editDateTime, py::arg("pattern"), py::arg("parent"));
    m.def("_select_item", &selectItem, py::arg("name"), py::arg("type"), py::arg("parent"));
    m.def("_select_indextext", &selectIndextext, py::arg("name"), py::arg("type"),
          py::arg("parent"));
    m.def("_multi_select", &multiSelect, py::arg("items"), py::arg("parent"));
    m.def("item_datatype", &itemDataType, py::arg("name"),
          R"(item_datatype(name) -> int

The data type code of the item `name` in the project database, without any dialog (no display
needed).)");

    py::class_<Screenshot>(m, "_Screenshot")
        .def(py::init<const std::string&>(), py::arg("file"))
        .def("check", &Screenshot::check)
        .def("close", &Screenshot::close);

    m.def(
        "_allow_invisible_dialogs", [](bool allowed) { g_invisibleAllowed = allowed; },
        py::arg("allowed"));
    m.def(
        "set_dialog_language",
        [](int32_t lcid) {
            tooling::setDialogLanguage(lcid);
            // The calling thread's string table (the engines' day and month names) at once.
            rememberDialogLanguage(tooling::loadDialogLanguage());
        },
        py::arg("lcid"),
        R"(set_dialog_language(lcid) -> None

The dialogs and messages of this process speak `lcid` (1031 German, 1033 English) from now on,
whatever the language setting says. Raises Error (E_INVALIDARG) for another id.)");
    m.def(
        "dialog_language",
        [] {
            const int32_t lcid = tooling::loadDialogLanguage();
            rememberDialogLanguage(lcid);
            return lcid;
        },
        R"(dialog_language() -> int

The configured dialog language: 1031 German or 1033 English.)");
}

} // namespace krspy
