// The extension behind the Python package krscommondialog: the engines (preview, date/time
// rendering, the checker) and the dialogs of Global, over the public API only. The package's
// __init__.py adds the Python side (enums, named tuples, the PyQt6 parent, the screenshot
// context manager) and documents what is used from Python.
//
// Texts cross the boundary as Python str (code points) and std::u16string (UTF-16 units); the
// checker's positions are converted between the two, so that a finding's start and end index the
// Python string.
#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/Global.h>
#include <KRSCommonDialog/IndexText.h>
#include <KRSCommonDialog/IndexTextCheck.h>
#include <KRSCommonDialog/Tooling.h>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <datetime.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <unistd.h>

namespace py = pybind11;
using namespace KRSCommonDialog;

namespace {

// ---------------------------------------------------------------------------------------------
// Texts

// A Python str as UTF-16, with the code point index of each UTF-16 unit where the text has
// characters beyond the BMP (each of which takes two units).
struct Utf16Text {
    std::u16string units;
    // Empty when every code point is one unit; else units.size() + 1 entries.
    std::vector<Py_ssize_t> codePointAt;

    Py_ssize_t codePoint(std::size_t unit) const {
        return codePointAt.empty() ? static_cast<Py_ssize_t>(unit) : codePointAt[unit];
    }
};

[[noreturn]] void notAString(const char* what, py::handle value) {
    throw py::type_error(std::string(what) + " must be str, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

// Fills `out` with the UTF-16 form of the str `value`. Lone surrogates (which a str may hold)
// are kept as single units, as the library keeps them.
void toUtf16(py::handle value, Utf16Text& out, const char* what = "text") {
    PyObject* s = value.ptr();
    if (!PyUnicode_Check(s))
        notAString(what, value);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    const void* data = PyUnicode_DATA(s);
    out.codePointAt.clear();
    switch (PyUnicode_KIND(s)) {
    case PyUnicode_1BYTE_KIND: {
        const auto* p = static_cast<const Py_UCS1*>(data);
        out.units.resize(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i)
            out.units[static_cast<std::size_t>(i)] = p[i];
        break;
    }
    case PyUnicode_2BYTE_KIND:
        out.units.assign(static_cast<const char16_t*>(data), static_cast<std::size_t>(n));
        break;
    default: {
        const auto* p = static_cast<const Py_UCS4*>(data);
        out.units.clear();
        out.units.reserve(static_cast<std::size_t>(n) * 2);
        out.codePointAt.reserve(static_cast<std::size_t>(n) * 2 + 1);
        for (Py_ssize_t i = 0; i < n; ++i) {
            const Py_UCS4 c = p[i];
            if (c >= 0x10000) {
                out.units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out.units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                out.codePointAt.push_back(i);
            } else {
                out.units += static_cast<char16_t>(c);
            }
            out.codePointAt.push_back(i);
        }
        out.codePointAt.push_back(n);
        break;
    }
    }
}

std::u16string toU16(py::handle value, const char* what) {
    Utf16Text text;
    toUtf16(value, text, what);
    return std::move(text.units);
}

py::str toPython(std::u16string_view text) {
    bool surrogates = false;
    for (const char16_t c : text)
        if (c >= 0xD800 && c <= 0xDFFF) {
            surrogates = true;
            break;
        }
    PyObject* s = nullptr;
    if (!surrogates) {
        s = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, text.data(),
                                      static_cast<Py_ssize_t>(text.size()));
    } else {
        // Pairs become one code point; a lone surrogate stays as it is.
        int byteOrder = -1; // little endian, as char16_t is here
        static_assert(std::endian::native == std::endian::little);
        s = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.data()),
                                  static_cast<Py_ssize_t>(text.size() * 2), "surrogatepass",
                                  &byteOrder);
    }
    if (!s)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

// ---------------------------------------------------------------------------------------------
// Moments and languages

std::optional<DateTime> toMoment(py::handle value, const char* what) {
    if (value.is_none())
        return std::nullopt;
    PyObject* v = value.ptr();
    if (PyDateTime_Check(v)) {
        py::object local = py::reinterpret_borrow<py::object>(value);
        // An aware moment is shown as the machine's local time, as the clock would read.
        if (!local.attr("tzinfo").is_none())
            local = local.attr("astimezone")();
        PyObject* l = local.ptr();
        return DateTime{PyDateTime_GET_YEAR(l),        PyDateTime_GET_MONTH(l),
                        PyDateTime_GET_DAY(l),         PyDateTime_DATE_GET_HOUR(l),
                        PyDateTime_DATE_GET_MINUTE(l), PyDateTime_DATE_GET_SECOND(l)};
    }
    if (PyDate_Check(v))
        return DateTime{PyDateTime_GET_YEAR(v), PyDateTime_GET_MONTH(v), PyDateTime_GET_DAY(v)};
    throw py::type_error(std::string(what) + " must be a datetime.datetime or None, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

py::object toPythonMoment(const DateTime& moment) {
    PyObject* d = PyDateTime_FromDateAndTime(moment.year, moment.month, moment.day, moment.hour,
                                             moment.minute, moment.second, 0);
    if (!d)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(d);
}

// A language given as 1031/1033 (a Language member is one), "de"/"en" or "german"/"english";
// std::nullopt for None. Another number is left for the library to refuse.
std::optional<int32_t> toLanguage(py::handle value) {
    if (value.is_none())
        return std::nullopt;
    if (PyUnicode_Check(value.ptr())) {
        std::string name = value.cast<std::string>();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "de" || name == "german" || name == "deutsch")
            return static_cast<int32_t>(Language::German);
        if (name == "en" || name == "english")
            return static_cast<int32_t>(Language::English);
        throw AutomationError(hr::E_INVALIDARG, "krscommondialog: unknown language \"" + name +
                                                    "\" (\"de\" or \"en\", 1031 or 1033)");
    }
    if (PyLong_Check(value.ptr()))
        return value.cast<int32_t>();
    throw py::type_error("lang must be str, int or None");
}

IndexTextMessageLanguage messageLanguage(py::handle lang) {
    std::optional<int32_t> lcid = toLanguage(lang);
    if (!lcid)
        lcid = tooling::loadDialogLanguage();
    if (*lcid == static_cast<int32_t>(Language::English))
        return IndexTextMessageLanguage::English;
    if (*lcid == static_cast<int32_t>(Language::German))
        return IndexTextMessageLanguage::German;
    throw AutomationError(hr::E_INVALIDARG, "krscommondialog: the language " +
                                                std::to_string(*lcid) +
                                                " is neither German (1031) nor English (1033)");
}

// ---------------------------------------------------------------------------------------------
// The checker

// Codes and severities as str objects made once (they are compared and hashed by scripts).
// Deliberately never freed: they outlive the interpreter's last use of the module.
const py::str& codeName(IndexTextFindingCode code) {
    static auto* names = [] {
        auto* out = new std::vector<py::str>;
        for (int c = 0; c <= static_cast<int>(IndexTextFindingCode::TextTooLong); ++c)
            out->emplace_back(
                std::string(IndexTextFindingName(static_cast<IndexTextFindingCode>(c))));
        return out;
    }();
    return (*names)[static_cast<std::size_t>(code)];
}

const py::str& severityName(IndexTextSeverity severity) {
    static auto* names = new std::array<py::str, 2>{
        py::str(std::string(IndexTextSeverityName(IndexTextSeverity::Error))),
        py::str(std::string(IndexTextSeverityName(IndexTextSeverity::Warning)))};
    return (*names)[static_cast<std::size_t>(severity)];
}

// One finding, as Python sees it: positions are code point indices into the checked str, start
// inclusive and end exclusive (text[f.start:f.end] is what it covers). The message is put
// together on first use, from the text the finding keeps.
struct Finding {
    IndexTextFinding raw;
    Py_ssize_t start = 0;
    Py_ssize_t end = 0;
    py::object text;
    IndexTextMessageLanguage language = IndexTextMessageLanguage::German;
    std::optional<py::str> message;

    const py::str& messageText() {
        if (!message)
            message = toPython(IndexTextFindingMessage(raw, toU16(text, "text"), language));
        return *message;
    }
};

Finding makeFinding(const IndexTextFinding& raw, const Utf16Text& text, py::handle original,
                    IndexTextMessageLanguage language) {
    Finding f;
    f.raw = raw;
    f.start = text.codePoint(static_cast<std::size_t>(raw.start - 1));
    f.end = text.codePoint(static_cast<std::size_t>(raw.end));
    f.text = py::reinterpret_borrow<py::object>(original);
    f.language = language;
    return f;
}

// The names of a project: a look-up of the checker.
struct ProjectNames {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const {
            return std::hash<std::u16string_view>()(s);
        }
    };
    using Names = std::unordered_set<std::u16string, Hash, std::equal_to<>>;
    Names texts;
    Names groups;
};

void addNames(py::handle names, ProjectNames::Names& into, const char* what) {
    if (PyUnicode_Check(names.ptr()))
        throw py::type_error(std::string(what) + " must be an iterable of names, not one str");
    for (py::handle name : names)
        into.insert(toU16(name, what));
}

// The names of the project database `database` ("" the configured one), asked of the index
// text selection control by name, as a script would.
void readDatabase(const std::u16string& database, ProjectNames& names) {
    const DispatchPtr control = CreateObject(u"KRSPropertyPages.KRIndextexts");
    const auto read = [&](EIndexTextType type, ProjectNames::Names& into) {
        std::array<Variant, 2> args{Variant(static_cast<int32_t>(type)), Variant(database)};
        const Variant list = control->invokeByName(u"ProjectNames", args, dispatch::kMethod);
        for (const Variant& name : list.asArray())
            into.insert(name.toString());
    };
    read(EIndexTextType::ittText, names.texts);
    read(EIndexTextType::ittGroup, names.groups);
}

// What check() and check_many() know beyond the text.
struct CheckSettings {
    IndexTextCheckContext context;
    std::shared_ptr<ProjectNames> project;
    IndexTextMessageLanguage language = IndexTextMessageLanguage::German;

    CheckSettings(py::handle params, py::handle project, py::handle lang)
        : language(messageLanguage(lang)) {
        if (PyLong_Check(params.ptr())) {
            context.parameterCount = params.cast<int32_t>();
        } else if (PyUnicode_Check(params.ptr())) {
            // ";"-joined names, as the editor hands them out; "" is an empty list.
            const std::u16string joined = toU16(params, "params");
            int32_t count = joined.empty() ? 0 : 1;
            for (const char16_t c : joined)
                count += c == u';';
            context.parameterCount = count;
        } else if (!params.is_none()) {
            context.parameterCount = static_cast<int32_t>(py::len(params));
        }
        if (project.is_none())
            return;
        this->project = std::make_shared<ProjectNames>();
        if (PyUnicode_Check(project.ptr())) {
            const std::u16string database = toU16(project, "project");
            py::gil_scoped_release unlocked;
            readDatabase(database, *this->project);
        } else {
            addNames(project.attr("texts"), this->project->texts, "project.texts");
            addNames(project.attr("groups"), this->project->groups, "project.groups");
        }
        const std::shared_ptr<ProjectNames> names = this->project;
        context.indexTextExists = [names](std::u16string_view n) {
            return names->texts.contains(n);
        };
        context.indexGroupExists = [names](std::u16string_view n) {
            return names->groups.contains(n);
        };
    }
};

py::list check(py::handle text, py::handle params, py::handle project, py::handle lang) {
    const CheckSettings settings(params, project, lang);
    Utf16Text units;
    toUtf16(text, units);
    py::list out;
    for (const IndexTextFinding& f : CheckIndexText(units.units, settings.context))
        out.append(py::cast(makeFinding(f, units, text, settings.language)));
    return out;
}

// check_many's iterator: reads one text at a time from the caller's iterable and hands out its
// findings as (index, Finding) pairs, so that memory stays that of one text whatever the input.
class CheckStream {
public:
    CheckStream(py::handle texts, py::handle params, py::handle project, py::handle lang)
        : m_texts(py::iter(texts)), m_settings(params, project, lang) {}

    py::tuple next() {
        while (m_next == m_findings.size()) {
            PyObject* item = PyIter_Next(m_texts.ptr());
            if (!item) {
                if (PyErr_Occurred())
                    throw py::error_already_set();
                // Done: the last text is let go.
                m_text = py::object();
                throw py::stop_iteration();
            }
            m_text = py::reinterpret_steal<py::object>(item);
            ++m_index;
            toUtf16(m_text, m_units);
            m_findings = CheckIndexText(m_units.units, m_settings.context);
            m_next = 0;
        }
        const IndexTextFinding& f = m_findings[m_next++];
        return py::make_tuple(m_index,
                              py::cast(makeFinding(f, m_units, m_text, m_settings.language)));
    }

private:
    py::iterator m_texts;
    CheckSettings m_settings;
    py::object m_text;
    Utf16Text m_units;
    std::vector<IndexTextFinding> m_findings;
    std::size_t m_next = 0;
    Py_ssize_t m_index = -1;
};

// ---------------------------------------------------------------------------------------------
// The dialogs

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
        if (!widget || !widget->isWindow() || widget == m_parent)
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

// ---------------------------------------------------------------------------------------------
// Errors

// krscommondialog.Error, defined in Python so that it reads as any exception class does.
// Deliberately never freed (the translator may run until the interpreter ends).
py::object* g_error = nullptr;

const char* const kErrorClass = R"py(
class Error(Exception):
    """A failure of the library: the HRESULT an automation caller would get, and its description.

    hresult is the HRESULT as an unsigned 32-bit number (compare it with the constants of this
    module, e.g. E_INVALIDARG); description is the library's message.
    """

    __module__ = "krscommondialog"

    def __init__(self, hresult, description):
        super().__init__(hresult, description)
        self.hresult = hresult
        self.description = description

    def __str__(self):
        return f"{self.description} (HRESULT 0x{self.hresult:08X})"
)py";

void translate(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AutomationError& e) {
        py::object error = (*g_error)(static_cast<uint32_t>(e.hresult()), e.description());
        PyErr_SetObject(g_error->ptr(), error.ptr());
    }
}

} // namespace

PYBIND11_MODULE(_krscommondialog, m) {
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI)
        throw py::error_already_set();
    // The docstrings start with the Python signature, as the package documents it.
    py::options options;
    options.disable_function_signatures();
    m.doc() = "The engines and the dialogs of KRSCommonDialog (see the package krscommondialog).";

    py::exec(kErrorClass, m.attr("__dict__"));
    g_error = new py::object(m.attr("Error"));
    py::register_exception_translator(translate);

    // The HRESULTs a caller may meet, as unsigned numbers as Error.hresult holds them.
    const std::pair<const char*, HRESULT> results[] = {
        {"E_NOTIMPL", hr::E_NOTIMPL},
        {"E_FAIL", hr::E_FAIL},
        {"E_UNEXPECTED", hr::E_UNEXPECTED},
        {"E_OUTOFMEMORY", hr::E_OUTOFMEMORY},
        {"E_INVALIDARG", hr::E_INVALIDARG},
        {"RPC_E_WRONG_THREAD", hr::RPC_E_WRONG_THREAD},
        {"REGDB_E_CLASSNOTREG", hr::REGDB_E_CLASSNOTREG},
        {"CO_E_DLLNOTFOUND", hr::CO_E_DLLNOTFOUND},
        {"CTL_E_FILENOTFOUND", hr::CTL_E_FILENOTFOUND},
        {"CTL_E_PATHFILEACCESSERROR", hr::CTL_E_PATHFILEACCESSERROR},
        {"CTL_E_INVALIDPROPERTYVALUE", hr::CTL_E_INVALIDPROPERTYVALUE},
    };
    for (const auto& [name, value] : results)
        m.attr(name) = static_cast<uint32_t>(value);

    // The values of the public enums, from which the package makes its Python enums.
    py::dict itemTypes;
    itemTypes["INTEGER"] = static_cast<int32_t>(EItemType::itInteger);
    itemTypes["NUMERIC"] = static_cast<int32_t>(EItemType::itNumeric);
    itemTypes["ALL"] = static_cast<int32_t>(EItemType::itAll);
    m.attr("_ITEM_TYPES") = itemTypes;
    py::dict indexTextTypes;
    indexTextTypes["TEXT"] = static_cast<int32_t>(EIndexTextType::ittText);
    indexTextTypes["GROUP"] = static_cast<int32_t>(EIndexTextType::ittGroup);
    indexTextTypes["PREFIX"] = static_cast<int32_t>(EIndexTextType::ittPrefix);
    m.attr("_INDEX_TEXT_TYPES") = indexTextTypes;
    py::dict languages;
    languages["GERMAN"] = static_cast<int32_t>(Language::German);
    languages["ENGLISH"] = static_cast<int32_t>(Language::English);
    m.attr("_LANGUAGES") = languages;

    // Engines --------------------------------------------------------------------------------
    m.def(
        "preview",
        [](py::handle text, py::handle now) {
            const std::u16string units = toU16(text, "text");
            const std::optional<DateTime> moment = toMoment(now, "now");
            return toPython(moment ? Preview(units, *moment) : Preview(units));
        },
        py::arg("text"), py::arg("now") = py::none(),
        R"(preview(text, now=None) -> str

The preview of an index text: text outside placeholders as it is, each placeholder as it renders
(``preview("Level @1v5.2@ m")`` gives ``"Level 00000.00 m"``). Date/time placeholders render
`now` (a datetime.datetime; None reads the clock, once and only if one is needed).

Raises Error (E_OUTOFMEMORY) for a text whose preview would be too long to hold.)");

    m.def(
        "format_datetime",
        [](py::handle pattern, py::handle at, py::handle lang) {
            const std::u16string units = toU16(pattern, "pattern");
            if (at.is_none())
                throw py::type_error("at must be a datetime.datetime, not None");
            const DateTime moment = *toMoment(at, "at");
            const std::optional<int32_t> language = toLanguage(lang);
            return toPython(language
                                ? FormatDateTime(moment, units, static_cast<Language>(*language))
                                : FormatDateTime(moment, units));
        },
        py::arg("pattern"), py::arg("at"), py::arg("lang") = py::none(),
        R"(format_datetime(pattern, at, lang=None) -> str

Renders the moment `at` (a datetime.datetime; an aware one as local time) with the date/time
`pattern`: tokens d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, the 12-hour markers
AM/PM am/pm A/P a/p, "\x" escapes and "quoted" text; an empty pattern gives the general form.
`lang` chooses the day and month names: "de" or "en" (or 1031, 1033, a Language); None follows
the configured dialog language.

Raises Error (E_INVALIDARG) for a language that is neither German nor English.)");

    m.def(
        "format_preview",
        [](py::handle pattern, py::handle now, py::handle lang) {
            const std::u16string units = toU16(pattern, "pattern");
            const DateTime moment = toMoment(now, "now").value_or(currentDateTime());
            const std::optional<int32_t> language = toLanguage(lang);
            return toPython(language
                                ? FormatPreview(units, moment, static_cast<Language>(*language))
                                : FormatPreview(units, moment));
        },
        py::arg("pattern"), py::arg("now") = py::none(), py::arg("lang") = py::none(),
        R"(format_preview(pattern, now=None, lang=None) -> str

The date/time editor's preview of `pattern`: as format_datetime, but every "/" outside quotes
shows literally (so no 12-hour marker is recognised). `now` None reads the clock.)");

    m.def(
        "current_datetime", [] { return toPythonMoment(currentDateTime()); },
        R"(current_datetime() -> datetime.datetime

The machine's local date and time to the second: the moment the previews show for now=None.)");

    py::class_<Finding>(m, "Finding", R"(One finding of the index text checker.

code        the rule's stable name, e.g. "unknown-format-letter" (scripts may rely on it)
severity    "error" or "warning"
start, end  code point indices into the checked str: text[start:end] is what it covers
limit       item-number-beyond: the parameter count; count-too-large: the value shown; else 0
message     one sentence for people (in the language asked for; it may be reworded))")
        .def_property_readonly("code", [](const Finding& f) { return codeName(f.raw.code); })
        .def_property_readonly("severity",
                               [](const Finding& f) { return severityName(f.raw.severity); })
        .def_readonly("start", &Finding::start)
        .def_readonly("end", &Finding::end)
        .def_property_readonly("limit", [](const Finding& f) { return f.raw.limit; })
        .def_property_readonly("message", &Finding::messageText)
        .def("__repr__",
             [](Finding& f) {
                 return py::str("Finding(code={!r}, severity={!r}, start={}, end={}, message={!r})")
                     .format(codeName(f.raw.code), severityName(f.raw.severity), f.start, f.end,
                             f.messageText());
             })
        .def("__str__",
             [](Finding& f) {
                 return py::str("[{}:{}] {}: {}: {}")
                     .format(f.start, f.end, severityName(f.raw.severity), codeName(f.raw.code),
                             f.messageText());
             })
        .def("__eq__",
             [](const Finding& a, py::handle other) -> py::object {
                 if (!py::isinstance<Finding>(other))
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 const Finding& b = other.cast<const Finding&>();
                 return py::bool_(a.raw == b.raw && a.start == b.start && a.end == b.end);
             })
        .attr("__hash__") = py::none();

    m.def("check", &check, py::arg("text"), py::arg("params") = py::none(),
          py::arg("project") = py::none(), py::arg("lang") = py::none(),
          R"(check(text, params=None, project=None, lang=None) -> list[Finding]

The placeholders of the index text `text` that render differently from what was written,
ordered by start.

params   the parameter list: the names (a sequence, or one ";"-joined str) or their number;
         None: unknown, so no item number is too large
project  the project's names: an object with .texts and .groups (iterables of names, e.g. a
         Project), or the path of a project database ("" the configured one); None: unknown
lang     the language of the messages ("de", "en", 1031, 1033); None: the dialog language

Raises Error when the project database can't be read.)");

    py::class_<CheckStream>(m, "_CheckStream")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &CheckStream::next);

    m.def(
        "check_many",
        [](py::handle texts, py::handle params, py::handle project, py::handle lang) {
            return CheckStream(texts, params, project, lang);
        },
        py::arg("texts"), py::arg("params") = py::none(), py::arg("project") = py::none(),
        py::arg("lang") = py::none(),
        R"(check_many(texts, params=None, project=None, lang=None) -> Iterator[tuple[int, Finding]]

check() over an iterable of texts, streamed: yields (index, finding) for every finding, index
being the text's 0-based place in `texts`, in input order. One text is read at a time, so a
generator of any length is checked in the memory of one text. The arguments are those of
check(), read once.)");

    // Dialogs (the package's functions wrap these) ---------------------------------------------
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
        "set_dialog_language", [](int32_t lcid) { tooling::setDialogLanguage(lcid); },
        py::arg("lcid"),
        R"(set_dialog_language(lcid) -> None

The dialogs and messages of this process speak `lcid` (1031 German, 1033 English) from now on,
whatever the language setting says. Raises Error (E_INVALIDARG) for another id.)");
    m.def(
        "dialog_language", [] { return tooling::loadDialogLanguage(); },
        R"(dialog_language() -> int

The configured dialog language: 1031 German or 1033 English.)");
}
