# Fails when a shared library exports anything but its intended public surface. Run with
# -DLIBRARY=<file> -DKIND=core|dialogs -DNM=<nm>, for the dialogs also -DCORE=<core library>.
#
# The public surface, by the names directly in namespace KRSCommonDialog (members of a class
# and its type information count as the class):
# - the core (libKRSCommonDialogCore.so): the types and functions of Automation.h,
#   DateTimeFormat.h, IndexText.h and IndexTextCheck.h, and the internal layers that its headers
#   in src/ export to the project's own libraries and tools (namespaces automation, datetime,
#   indextext, registry, resources, settings, text, typelib), the public ones with the symbol
#   version KRSCOMMONDIALOGCORE_2 and the internal ones with KRSCOMMONDIALOGCORE_PRIVATE;
# - the dialogs (libKRSCommonDialog.so): Global, the handlers of Handlers.h, the tooling of
#   Tooling.h (namespace tooling) and the server's C entry points (Server.h); and it holds no
#   copy of what the core exports (the core's state exists once in a process).
# A public name added to those headers is added here too.
cmake_minimum_required(VERSION 3.25)

set(core_names
    AutomationError setErrorInfo takeErrorInfo Guid Variant IDispatch IFontDisp StdFont queryFont
    IClassFactory CreateObject toUtf8 fromUtf8
    DateTime FormatDateTime FormatPreview currentDateTime setClockForTesting parseIsoDateTime
    CatalogueEntry splitCatalogueText catalogueEntry
    Preview FormatInterpret Digits FindPlaceholder
    CheckIndexText IndexTextFindingName IndexTextRuleSeverity IndexTextSeverityName
    IndexTextFindingMessage)
set(core_internal_namespaces automation datetime indextext registry resources settings text
    typelib)
set(dialogs_names Global setHelpHandler setBeepHandler tooling)
set(dialogs_c_names DllRegisterServer DllUnregisterServer DllGetClassObject DllClassIdFromProgId
    DllCanUnloadNow)
# What the linker itself defines in every shared library.
set(linker_names _init _fini _edata _end __bss_start)

list(JOIN core_internal_namespaces "|" internal_alternatives)
if(KIND STREQUAL "core")
    set(names ${core_names} ${core_internal_namespaces})
    set(c_names ${linker_names} KRSCOMMONDIALOGCORE_2 KRSCOMMONDIALOGCORE_PRIVATE)
elseif(KIND STREQUAL "dialogs")
    set(names ${dialogs_names})
    set(c_names ${dialogs_c_names} ${linker_names})
else()
    message(FATAL_ERROR "KIND must be core or dialogs")
endif()
list(JOIN names "|" names_alternatives)
list(JOIN c_names "|" c_alternatives)

# Each symbol is judged by its mangled name, which says where it is declared: a nested name
# (N...E) that starts in namespace KRSCommonDialog (15KRSCommonDialog) and goes on with one of
# the public names above, or the same behind the prefix of its type information, vtable, VTT,
# construction vtable, thunk or guard variable. A demangled name cannot say that alone: a
# function template's begins with its return type, so our own instance reads "void
# KRSCommonDialog::..." and a standard library one that returns one of our types
# "KRSCommonDialog::Variant* std::...". The report names each symbol demangled.
include(${CMAKE_CURRENT_LIST_DIR}/SymbolListing.cmake)
krs_defined_symbols(symbols ${NM} ${LIBRARY} -D -p --no-demangle)
krs_defined_symbols(readable ${NM} ${LIBRARY} -D -p)
list(LENGTH symbols count)
list(LENGTH readable readable_count)
if(NOT count EQUAL readable_count)
    message(FATAL_ERROR "${NM} listed ${count} mangled but ${readable_count} demangled symbols")
endif()
set(leaks "")
set(index 0)
foreach(symbol ${symbols})
    list(GET readable ${index} shown)
    math(EXPR index "${index} + 1")
    set(version "")
    if(symbol MATCHES "^(.*[^@])@@?([A-Za-z0-9_.]+)$")
        set(symbol "${CMAKE_MATCH_1}")
        set(version "${CMAKE_MATCH_2}")
    endif()
    if(symbol MATCHES "^(${c_alternatives})$")
        continue()
    endif()
    set(name "")
    if(symbol MATCHES "^_Z(T[IVST]|TC|Thn?[0-9]+_|Tvn?[0-9]+_n?[0-9]+_|GV)?N[rVKRO]*15KRSCommonDialog([0-9]+)(.*)$")
        string(SUBSTRING "${CMAKE_MATCH_3}" 0 ${CMAKE_MATCH_2} name)
    endif()
    if(name MATCHES "^(${names_alternatives})$")
        if(KIND STREQUAL "core")
            set(expected KRSCOMMONDIALOGCORE_2)
            if(name MATCHES "^(${internal_alternatives})$")
                set(expected KRSCOMMONDIALOGCORE_PRIVATE)
            endif()
            if(NOT version STREQUAL expected)
                string(APPEND leaks "  ${shown} (version '${version}', not ${expected})\n")
            endif()
        endif()
        continue()
    endif()
    string(APPEND leaks "  ${shown}\n")
endforeach()

# The core's own symbols (its functions and data, not the inline functions every user compiles)
# must not be defined again in the dialog library, not even hidden.
if(KIND STREQUAL "dialogs")
    execute_process(COMMAND ${NM} -D --defined-only ${CORE} OUTPUT_VARIABLE core_listing)
    execute_process(COMMAND ${NM} --defined-only ${LIBRARY} OUTPUT_VARIABLE own_listing)
    string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [^\n@]+" core_symbols "${core_listing}")
    string(REGEX MATCHALL "[0-9a-f]+ [TtDdBbRr] [^\n]+" own_symbols "${own_listing}")
    set(core_names_defined "")
    foreach(entry ${core_symbols})
        string(REGEX REPLACE "^[0-9a-f]+ . " "" entry "${entry}")
        list(APPEND core_names_defined "${entry}")
    endforeach()
    foreach(entry ${own_symbols})
        string(REGEX REPLACE "^[0-9a-f]+ . " "" entry "${entry}")
        if(entry IN_LIST core_names_defined)
            string(APPEND leaks "  ${entry} (a second copy of a core symbol)\n")
        endif()
    endforeach()
endif()

if(count EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} exports nothing (or ${NM} printed nothing)")
endif()
if(NOT leaks STREQUAL "")
    message(FATAL_ERROR "${LIBRARY} exports symbols outside its public surface:\n${leaks}")
endif()
message(STATUS "${LIBRARY}: ${count} exported symbols, all public")
