#include "Convert.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Tooling.h>

#include <pybind11/eval.h>

#include <datetime.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <exception>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace krspy {

using namespace KRSCommonDialog;

namespace {
[[noreturn]] void notAString(const char* what, py::handle value) {
    throw py::type_error(std::string(what) + " must be str, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

} // namespace

char16_t* Utf16Text::buffer(std::size_t size) {
    if (size > m_capacity) {
        const std::size_t capacity = std::max(size, m_capacity * 2);
        m_buffer.reset(new char16_t[capacity]);
        m_capacity = capacity;
    }
    return m_buffer.get();
}

void toUtf16(py::handle value, Utf16Text& out, const char* what) {
    PyObject* s = value.ptr();
    if (!PyUnicode_Check(s))
        notAString(what, value);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    const auto size = static_cast<std::size_t>(n);
    const void* data = PyUnicode_DATA(s);
    out.codePointAt.clear();
    switch (PyUnicode_KIND(s)) {
    case PyUnicode_1BYTE_KIND: {
        // Latin-1: each character widens to one unit, and unit indices are code point indices.
        const auto* p = static_cast<const Py_UCS1*>(data);
        char16_t* to = out.buffer(size);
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
        out.units = std::u16string_view(to, size);
        break;
    }
    case PyUnicode_2BYTE_KIND:
        // The BMP: the str holds its UTF-16 form already (a surrogate code point is one unit,
        // as the library keeps a lone one).
        static_assert(sizeof(Py_UCS2) == sizeof(char16_t));
        out.units = std::u16string_view(static_cast<const char16_t*>(data), size);
        break;
    default: {
        const auto* p = static_cast<const Py_UCS4*>(data);
        char16_t* to = out.buffer(size * 2);
        std::size_t u = 0;
        out.codePointAt.reserve(size * 2 + 1);
        for (Py_ssize_t i = 0; i < n; ++i) {
            const Py_UCS4 c = p[i];
            if (c >= 0x10000) {
                to[u++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                to[u++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                out.codePointAt.push_back(i);
            } else {
                to[u++] = static_cast<char16_t>(c);
            }
            out.codePointAt.push_back(i);
        }
        out.codePointAt.push_back(n);
        out.units = std::u16string_view(to, u);
        break;
    }
    }
}

std::u16string toU16(py::handle value, const char* what) {
    Utf16Text text;
    toUtf16(value, text, what);
    return std::u16string(text.units);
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

namespace {
std::optional<int32_t> g_dialogLanguage;
} // namespace

int32_t dialogLanguage() {
    if (!g_dialogLanguage)
        g_dialogLanguage = tooling::loadDialogLanguage();
    return *g_dialogLanguage;
}

void rememberDialogLanguage(std::optional<int32_t> lcid) {
    g_dialogLanguage = lcid;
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

namespace {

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

void initConversions(py::module_& m) {
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI)
        throw py::error_already_set();
    py::exec(kErrorClass, m.attr("__dict__"));
    g_error = new py::object(m.attr("Error"));
    py::register_exception_translator(translate);
}

} // namespace krspy
