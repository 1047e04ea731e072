// Conversions at the boundary between Python and the library: texts (a str's code points and
// UTF-16 units), moments (datetime.datetime and DateTime), languages, and the library's errors
// as krscommondialog.Error.
#pragma once

#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/IndexTextCheck.h>

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krspy {

namespace py = pybind11;

// A Python str as UTF-16, with the code point index of each UTF-16 unit where the text has
// characters beyond the BMP (each of which takes two units). `units` views the str itself when it
// is stored as UTF-16 already (it is valid while the str lives), else the buffer, which is kept
// from one text to the next.
struct Utf16Text {
    std::u16string_view units;
    // Empty when every code point is one unit; else units.size() + 1 entries.
    std::vector<Py_ssize_t> codePointAt;

    Py_ssize_t codePoint(std::size_t unit) const {
        return codePointAt.empty() ? static_cast<Py_ssize_t>(unit) : codePointAt[unit];
    }

    // Room for `size` units, left uninitialised.
    char16_t* buffer(std::size_t size);

private:
    std::unique_ptr<char16_t[]> m_buffer;
    std::size_t m_capacity = 0;
};

// Fills `out` with the UTF-16 form of the str `value` (a TypeError naming `what` for another
// type). Lone surrogates (which a str may hold) are kept as single units, as the library keeps
// them.
void toUtf16(py::handle value, Utf16Text& out, const char* what = "text");
std::u16string toU16(py::handle value, const char* what);
// A library text as str: surrogate pairs become one code point, a lone surrogate stays.
py::str toPython(std::u16string_view text);

// A datetime.datetime (an aware one as local time) or a datetime.date (its midnight);
// std::nullopt for None; a TypeError naming `what` for anything else.
std::optional<KRSCommonDialog::DateTime> toMoment(py::handle value, const char* what);
py::object toPythonMoment(const KRSCommonDialog::DateTime& moment);

// A language given as 1031/1033 (a Language member is one), "de"/"en" or "german"/"english";
// std::nullopt for None. Another number is left for the library to refuse.
std::optional<int32_t> toLanguage(py::handle value);

// The dialog language as last read: reading the setting costs many times a check, so it is read
// on first use, again after each dialog (whose Global reads it anew) and when set. Guarded by
// the interpreter's lock.
int32_t dialogLanguage();
void rememberDialogLanguage(std::optional<int32_t> lcid);

// The checker's message language for a `lang` argument (None: the dialog language).
KRSCommonDialog::IndexTextMessageLanguage messageLanguage(py::handle lang);

// Sets the Python error of the C++ exception being handled (inside a catch), for the functions
// of the C API that pybind11 does not wrap.
void setPythonError();

// The datetime C API, and krscommondialog.Error with the translation of AutomationError.
void initConversions(py::module_& m);

} // namespace krspy
