# Fails when a shared library exports anything but its intended public surface. Run with
# -DLIBRARY=<file> -DKIND=core|dialogs -DNM=<nm>.
#
# The public surface, by the names directly in namespace KRSCommonDialog (members of a class
# and its type information count as the class):
# - the core (libKRSCommonDialogCore.so): the types and functions of Automation.h,
#   DateTimeFormat.h and IndexText.h, and the internal layers that its headers in src/ export
#   to the project's own libraries and tools (namespaces automation, datetime, registry,
#   resources, typelib);
# - the dialogs (libKRSCommonDialog.so): Global, the handlers of Handlers.h and the server's C
#   entry points (Server.h).
# A public name added to those headers is added here too.
set(core_names
    AutomationError setErrorInfo takeErrorInfo Guid Variant IDispatch IFontDisp StdFont queryFont
    IClassFactory CreateObject toUtf8 fromUtf8
    DateTime FormatDateTime FormatPreview currentDateTime setClockForTesting parseIsoDateTime
    CatalogueEntry splitCatalogueText catalogueEntry
    Preview FormatInterpret Digits FindPlaceholder)
set(core_internal_namespaces automation datetime registry resources typelib)
set(dialogs_names Global setHelpHandler setBeepHandler)
set(dialogs_c_names DllRegisterServer DllUnregisterServer DllGetClassObject DllClassIdFromProgId
    DllCanUnloadNow)
# What the linker itself defines in every shared library.
set(linker_names _init _fini _edata _end __bss_start)

if(KIND STREQUAL "core")
    set(names ${core_names} ${core_internal_namespaces})
    set(c_names ${linker_names})
elseif(KIND STREQUAL "dialogs")
    set(names ${dialogs_names})
    set(c_names ${dialogs_c_names} ${linker_names})
else()
    message(FATAL_ERROR "KIND must be core or dialogs")
endif()
list(JOIN names "|" names_alternatives)
list(JOIN c_names "|" c_alternatives)

execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY}
    RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(leaks "")
set(count 0)
foreach(line ${lines})
    # "<address> <type> <name>"
    if(NOT line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.*)$")
        continue()
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    math(EXPR count "${count} + 1")
    string(REGEX REPLACE "^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|non-virtual thunk to|virtual thunk to|guard variable for) "
           "" name "${symbol}")
    if(name MATCHES "^(${c_alternatives})(@.*)?$")
        continue()
    endif()
    if(name MATCHES "^KRSCommonDialog::(${names_alternatives})([:(\\[< ]|$)")
        continue()
    endif()
    string(APPEND leaks "  ${symbol}\n")
endforeach()

if(count EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} exports nothing (or ${NM} printed nothing)")
endif()
if(NOT leaks STREQUAL "")
    message(FATAL_ERROR "${LIBRARY} exports symbols outside its public surface:\n${leaks}")
endif()
message(STATUS "${LIBRARY}: ${count} exported symbols, all public")
