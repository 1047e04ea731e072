// The engines from Python: the index text preview, the date/time renderer and the checker, with
// Finding and check_many's stream as types of the C API.
#include "Convert.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/Global.h>
#include <KRSCommonDialog/IndexText.h>
#include <KRSCommonDialog/IndexTextCheck.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace krspy {

using namespace KRSCommonDialog;

namespace {

// Codes and severities as str objects made once (they are compared and hashed by scripts).
// Deliberately never freed: they outlive the interpreter's last use of the module.
const py::str& codeName(IndexTextFindingCode code) {
    // One slot for every value the code's type holds, filled on first use, so that a code added
    // to the checker needs nothing here.
    static auto* names = new std::array<std::optional<py::str>, 256>;
    std::optional<py::str>& name = (*names)[static_cast<std::size_t>(code)];
    if (!name)
        name.emplace(std::string(IndexTextFindingName(code)));
    return *name;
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
    PyObject_HEAD PyObject* texts; // the caller's iterator or list; null once it ended
    Py_ssize_t listAt;             // for a list: the place of the next text; else -1
    PyObject* text;                // the text being handed out
    PyObject* index;               // its index, made for its first finding; else null
    PyObject* pair;                // the pair handed out last, or null
    CheckState* state;
};

PyTypeObject* g_streamType = nullptr;

// The next text of the input (a new reference), or null at its end or on its error. A list is
// read by place, as its own iterator reads it (so a list changed on the way reads the same), and
// the texts a few places on are fetched into the cache meanwhile: reading each text's memory for
// the first time would otherwise cost as much as a third of checking it.
PyObject* nextText(StreamObject* s) {
    if (s->listAt < 0)
        return PyIter_Next(s->texts);
    constexpr Py_ssize_t kAhead = 6;
    const Py_ssize_t size = PyList_GET_SIZE(s->texts);
    if (s->listAt >= size)
        return nullptr;
    PyObject* item = PyList_GET_ITEM(s->texts, s->listAt++);
    if (s->listAt + kAhead < size) {
        const char* ahead =
            reinterpret_cast<const char*>(PyList_GET_ITEM(s->texts, s->listAt + kAhead));
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        __builtin_prefetch(ahead + 128);
    }
    Py_INCREF(item);
    return item;
}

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
            PyObject* item = nextText(s);
            if (!item) {
                // The end (or the iterable's own error, which stays set): let go of the input.
                Py_CLEAR(s->texts);
                Py_CLEAR(s->text);
                Py_CLEAR(s->index);
                Py_CLEAR(s->pair);
                return nullptr;
            }
            Py_XSETREF(s->text, item);
            Py_CLEAR(s->index);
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
    // The findings of one text share their index object.
    if (!s->index) {
        s->index = PyLong_FromSsize_t(state.index);
        if (!s->index) {
            Py_DECREF(finding);
            return nullptr;
        }
    }
    PyObject* pair = s->pair;
    if (pair && Py_REFCNT(pair) == 1) {
        // The caller let go of the last pair (as a for loop that unpacks it does): it is filled
        // anew, as the interpreter's own enumerate() does, instead of making one a finding.
        PyObject* oldIndex = PyTuple_GET_ITEM(pair, 0);
        PyObject* oldFinding = PyTuple_GET_ITEM(pair, 1);
        Py_INCREF(s->index);
        PyTuple_SET_ITEM(pair, 0, s->index);
        PyTuple_SET_ITEM(pair, 1, finding);
        Py_DECREF(oldIndex);
        Py_DECREF(oldFinding);
        Py_INCREF(pair);
        return pair;
    }
    pair = PyTuple_New(2);
    if (!pair) {
        Py_DECREF(finding);
        return nullptr;
    }
    Py_INCREF(s->index);
    PyTuple_SET_ITEM(pair, 0, s->index);
    PyTuple_SET_ITEM(pair, 1, finding);
    // The stream keeps this pair for the next finding; one still held elsewhere is left to its
    // holder.
    Py_INCREF(pair);
    Py_XSETREF(s->pair, pair);
    return pair;
}

// The caller's iterable may refer back to the stream (a generator that holds it): the collector
// sees both references.
int streamTraverse(PyObject* self, visitproc visit, void* arg) {
    auto* s = reinterpret_cast<StreamObject*>(self);
    Py_VISIT(s->texts);
    Py_VISIT(s->text);
    Py_VISIT(s->pair);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int streamClear(PyObject* self) {
    auto* s = reinterpret_cast<StreamObject*>(self);
    Py_CLEAR(s->texts);
    Py_CLEAR(s->text);
    Py_CLEAR(s->index);
    Py_CLEAR(s->pair);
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
    const bool list = PyList_CheckExact(texts.ptr());
    py::object input = list ? py::reinterpret_borrow<py::object>(texts) : py::iter(texts);
    auto state = std::make_unique<CheckState>(CheckSettings(params, project, lang));
    StreamObject* s = PyObject_GC_New(StreamObject, g_streamType);
    if (!s)
        throw py::error_already_set();
    s->texts = input.release().ptr();
    s->listAt = list ? 0 : -1;
    s->text = nullptr;
    s->index = nullptr;
    s->pair = nullptr;
    s->state = state.release();
    PyObject_GC_Track(reinterpret_cast<PyObject*>(s));
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(s));
}

} // namespace

void defineEngines(py::module_& m) {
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
}

} // namespace krspy
