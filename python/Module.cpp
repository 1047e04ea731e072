// The extension behind the Python package krscommondialog: the engines (preview, date/time
// rendering, the checker) and the dialogs of Global, over the public API only. The package's
// __init__.py adds the Python side (enums, named tuples, the PyQt6 parent, the screenshot
// context manager) and documents what is used from Python.
//
// Texts cross the boundary as Python str (code points) and std::u16string (UTF-16 units); the
// checker's positions are converted between the two, so that a finding's start and end index the
// Python string (Convert.h).
#include "Convert.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/Global.h>

#include <cstdint>
#include <utility>

namespace py = pybind11;
using namespace KRSCommonDialog;

namespace krspy {
void defineEngines(py::module_& m);
void defineDialogs(py::module_& m);
} // namespace krspy

PYBIND11_MODULE(_krscommondialog, m) {
    // The docstrings start with the Python signature, as the package documents it.
    py::options options;
    options.disable_function_signatures();
    m.doc() = "The engines and the dialogs of KRSCommonDialog (see the package krscommondialog).";

    krspy::initConversions(m);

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

    krspy::defineEngines(m);
    krspy::defineDialogs(m);
}
