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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
        char16_t* to = out.units.data();
        Py_ssize_t i = 0;
#ifdef __SSE2__
        // Sixteen characters at a time: the conversion costs as much as checking otherwise.
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8),
                             _mm_unpackhi_epi8(bytes, zero));
        }
        if (i + 8 <= n) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
            i += 8;
        }
#endif
        for (; i < n; ++i)
            to[i] = p[i];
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

// The dialog language as last read: reading the setting costs many times a check, so it is read
// on first use, again after each dialog (whose Global reads it anew) and set by
// set_dialog_language(). Guarded by the interpreter's lock.
std::optional<int32_t> g_dialogLanguage;

int32_t dialogLanguage() {
    if (!g_dialogLanguage)
        g_dialogLanguage = tooling::loadDialogLanguage();
    return *g_dialogLanguage;
}

IndexTextMessageLanguage messageLanguage(py::handle lang) {
    std::optional<int32_t> lcid = toLanguage(lang);
    if (!lcid)
        lcid = dialogLanguage();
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
//
// A type of the C API rather than a pybind11 class: check_many makes one object per finding,
// and a pybind11 instance costs several times the check itself.
struct FindingObject {
    PyObject_HEAD IndexTextFinding raw;
    Py_ssize_t start;
    Py_ssize_t end;
    PyObject* text;    // the checked str
    PyObject* message; // made on first use, else null
    IndexTextMessageLanguage language;
};

PyTypeObject* g_findingType = nullptr;

// Findings freed are kept for the next ones, as the interpreter keeps its floats.
constexpr int kFreeFindings = 64;
FindingObject* g_freeFindings[kFreeFindings];
int g_freeFindingCount = 0;

FindingObject* asFinding(PyObject* self) {
    return reinterpret_cast<FindingObject*>(self);
}

// Sets the Python error of the C++ exception being handled (inside a catch).
void setPythonError();

PyObject* makeFinding(const IndexTextFinding& raw, const Utf16Text& text, PyObject* original,
                      IndexTextMessageLanguage language) {
    FindingObject* f = nullptr;
    if (g_freeFindingCount > 0) {
        f = g_freeFindings[--g_freeFindingCount];
        PyObject_Init(reinterpret_cast<PyObject*>(f), g_findingType);
    } else {
        f = PyObject_New(FindingObject, g_findingType);
        if (!f)
            return nullptr;
    }
    f->raw = raw;
    f->start = text.codePoint(static_cast<std::size_t>(raw.start - 1));
    f->end = text.codePoint(static_cast<std::size_t>(raw.end));
    Py_INCREF(original);
    f->text = original;
    f->message = nullptr;
    f->language = language;
    return reinterpret_cast<PyObject*>(f);
}

void findingDealloc(PyObject* self) {
    FindingObject* f = asFinding(self);
    PyTypeObject* type = Py_TYPE(self);
    Py_CLEAR(f->text);
    Py_CLEAR(f->message);
    if (g_freeFindingCount < kFreeFindings)
        g_freeFindings[g_freeFindingCount++] = f;
    else
        PyObject_Free(self);
    // Each instance of a heap type holds a reference to it.
    Py_DECREF(type);
}

PyObject* findingMessage(PyObject* self, void*) {
    FindingObject* f = asFinding(self);
    if (!f->message) {
        try {
            Utf16Text text;
            toUtf16(f->text, text);
            f->message =
                toPython(IndexTextFindingMessage(f->raw, text.units, f->language)).release().ptr();
        } catch (...) {
            setPythonError();
            return nullptr;
        }
    }
    Py_INCREF(f->message);
    return f->message;
}

PyObject* findingCode(PyObject* self, void*) {
    return py::str(codeName(asFinding(self)->raw.code)).release().ptr();
}
PyObject* findingSeverity(PyObject* self, void*) {
    return py::str(severityName(asFinding(self)->raw.severity)).release().ptr();
}
PyObject* findingStart(PyObject* self, void*) {
    return PyLong_FromSsize_t(asFinding(self)->start);
}
PyObject* findingEnd(PyObject* self, void*) {
    return PyLong_FromSsize_t(asFinding(self)->end);
}
PyObject* findingLimit(PyObject* self, void*) {
    return PyLong_FromLong(asFinding(self)->raw.limit);
}

PyObject* findingRepr(PyObject* self) {
    FindingObject* f = asFinding(self);
    PyObject* message = findingMessage(self, nullptr);
    if (!message)
        return nullptr;
    PyObject* out =
        PyUnicode_FromFormat("Finding(code=%R, severity=%R, start=%zd, end=%zd, message=%R)",
                             codeName(f->raw.code).ptr(), severityName(f->raw.severity).ptr(),
                             f->start, f->end, message);
    Py_DECREF(message);
    return out;
}

PyObject* findingStr(PyObject* self) {
    FindingObject* f = asFinding(self);
    PyObject* message = findingMessage(self, nullptr);
    if (!message)
        return nullptr;
    PyObject* out = PyUnicode_FromFormat("[%zd:%zd] %U: %U: %U", f->start, f->end,
                                         severityName(f->raw.severity).ptr(),
                                         codeName(f->raw.code).ptr(), message);
    Py_DECREF(message);
    return out;
}

PyObject* findingCompare(PyObject* a, PyObject* b, int op) {
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, g_findingType))
        Py_RETURN_NOTIMPLEMENTED;
    const FindingObject* x = asFinding(a);
    const FindingObject* y = asFinding(b);
    const bool equal = x->raw == y->raw && x->start == y->start && x->end == y->end;
    return PyBool_FromLong(equal == (op == Py_EQ));
}

const char* const kFindingDoc = R"(One finding of the index text checker.

code        the rule's stable name, e.g. "unknown-format-letter" (scripts may rely on it)
severity    "error" or "warning"
start, end  code point indices into the checked str: text[start:end] is what it covers
limit       item-number-beyond: the parameter count; count-too-large: the value shown; else 0
message     one sentence for people (in the language asked for; it may be reworded))";

PyGetSetDef g_findingFields[] = {
    {"code", findingCode, nullptr, "The rule's stable name.", nullptr},
    {"severity", findingSeverity, nullptr, "\"error\" or \"warning\".", nullptr},
    {"start", findingStart, nullptr, "The first code point covered.", nullptr},
    {"end", findingEnd, nullptr, "The code point after the last one covered.", nullptr},
    {"limit", findingLimit, nullptr, "The parameter count or the count shown, else 0.", nullptr},
    {"message", findingMessage, nullptr, "One sentence for people.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot g_findingSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(findingDealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(findingRepr)},
    {Py_tp_str, reinterpret_cast<void*>(findingStr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(findingCompare)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_getset, g_findingFields},
    {Py_tp_doc, const_cast<char*>(kFindingDoc)},
    {0, nullptr},
};

PyType_Spec g_findingSpec = {"krscommondialog.Finding", sizeof(FindingObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                             g_findingSlots};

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
    for (const IndexTextFinding& f : CheckIndexText(units.units, settings.context)) {
        PyObject* finding = makeFinding(f, units, text.ptr(), settings.language);
        if (!finding)
            throw py::error_already_set();
        out.append(py::reinterpret_steal<py::object>(finding));
    }
    return out;
}

// check_many's iterator: reads one text at a time from the caller's iterable and hands out its
// findings as (index, Finding) pairs, so that memory stays that of one text whatever the input.
// A type of the C API, as Finding is: it is called once a finding.
struct CheckState {
    explicit CheckState(CheckSettings s) : settings(std::move(s)) {}

    CheckSettings settings;
    Utf16Text units;
    std::vector<IndexTextFinding> findings;
    std::size_t next = 0;
    Py_ssize_t index = -1;
};

struct StreamObject {
    PyObject_HEAD PyObject* texts; // the caller's iterator; null once it ended
    PyObject* text;                // the text being handed out
    CheckState* state;
};

PyTypeObject* g_streamType = nullptr;

PyObject* streamNext(PyObject* self) {
    auto* s = reinterpret_cast<StreamObject*>(self);
    CheckState& state = *s->state;
    if (!s->text) {
        // Nothing was read yet, or the collector cleared the stream.
        state.findings.clear();
        state.next = 0;
    }
    try {
        while (state.next == state.findings.size()) {
            if (!s->texts)
                return nullptr;
            PyObject* item = PyIter_Next(s->texts);
            if (!item) {
                // The end (or the iterable's own error, which stays set): let go of the input.
                Py_CLEAR(s->texts);
                Py_CLEAR(s->text);
                return nullptr;
            }
            Py_XSETREF(s->text, item);
            ++state.index;
            state.findings.clear();
            state.next = 0;
            toUtf16(item, state.units);
            state.findings = CheckIndexText(state.units.units, state.settings.context);
        }
    } catch (...) {
        setPythonError();
        return nullptr;
    }
    PyObject* finding =
        makeFinding(state.findings[state.next++], state.units, s->text, state.settings.language);
    if (!finding)
        return nullptr;
    PyObject* index = PyLong_FromSsize_t(state.index);
    if (!index) {
        Py_DECREF(finding);
        return nullptr;
    }
    PyObject* pair = PyTuple_New(2);
    if (!pair) {
        Py_DECREF(finding);
        Py_DECREF(index);
        return nullptr;
    }
    PyTuple_SET_ITEM(pair, 0, index);
    PyTuple_SET_ITEM(pair, 1, finding);
    return pair;
}

// The caller's iterable may refer back to the stream (a generator that holds it): the collector
// sees both references.
int streamTraverse(PyObject* self, visitproc visit, void* arg) {
    auto* s = reinterpret_cast<StreamObject*>(self);
    Py_VISIT(s->texts);
    Py_VISIT(s->text);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int streamClear(PyObject* self) {
    auto* s = reinterpret_cast<StreamObject*>(self);
    Py_CLEAR(s->texts);
    Py_CLEAR(s->text);
    return 0;
}

void streamDealloc(PyObject* self) {
    auto* s = reinterpret_cast<StreamObject*>(self);
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    streamClear(self);
    delete s->state;
    PyObject_GC_Del(self);
    Py_DECREF(type);
}

PyType_Slot g_streamSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(streamDealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(streamTraverse)},
    {Py_tp_clear, reinterpret_cast<void*>(streamClear)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(streamNext)},
    {Py_tp_doc, const_cast<char*>("The findings of check_many(), as (index, Finding) pairs.")},
    {0, nullptr},
};

PyType_Spec g_streamSpec = {
    "krscommondialog.CheckStream", sizeof(StreamObject), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_HAVE_GC, g_streamSlots};

py::object checkMany(py::handle texts, py::handle params, py::handle project, py::handle lang) {
    py::iterator iterator = py::iter(texts);
    auto state = std::make_unique<CheckState>(CheckSettings(params, project, lang));
    StreamObject* s = PyObject_GC_New(StreamObject, g_streamType);
    if (!s)
        throw py::error_already_set();
    s->texts = iterator.release().ptr();
    s->text = nullptr;
    s->state = state.release();
    PyObject_GC_Track(reinterpret_cast<PyObject*>(s));
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(s));
}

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
    g_dialogLanguage.reset();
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

void setPythonError() {
    try {
        throw;
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const AutomationError& e) {
        try {
            translate(std::current_exception());
        } catch (...) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
        }
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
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

    g_findingType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_findingSpec));
    if (!g_findingType)
        throw py::error_already_set();
    m.attr("Finding") =
        py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(g_findingType));
    g_streamType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_streamSpec));
    if (!g_streamType)
        throw py::error_already_set();
    m.attr("CheckStream") =
        py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(g_streamType));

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
         (read on first use and after each dialog; set_dialog_language() changes it)

Raises Error when the project database can't be read.)");

    m.def(
        "check_many", &checkMany, py::arg("texts"), py::arg("params") = py::none(),
        py::arg("project") = py::none(), py::arg("lang") = py::none(),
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
        "set_dialog_language",
        [](int32_t lcid) {
            tooling::setDialogLanguage(lcid);
            // The calling thread's string table (the engines' day and month names) at once.
            g_dialogLanguage = tooling::loadDialogLanguage();
        },
        py::arg("lcid"),
        R"(set_dialog_language(lcid) -> None

The dialogs and messages of this process speak `lcid` (1031 German, 1033 English) from now on,
whatever the language setting says. Raises Error (E_INVALIDARG) for another id.)");
    m.def(
        "dialog_language",
        [] {
            g_dialogLanguage = tooling::loadDialogLanguage();
            return *g_dialogLanguage;
        },
        R"(dialog_language() -> int

The configured dialog language: 1031 German or 1033 English.)");
}
