# Fails unless krsdlg is a client of the shipped libraries: it needs libKRSCommonDialog.so.<major>
# and libKRSCommonDialogCore.so.<major>, and defines nothing of their internals (no forms,
# controls, dialogs, service or core module code; only the inline functions and constants of the
# public headers, whose namespaces are KRSCommonDialog, hr, iid, dispatch and tooling). Run with
# -DPROGRAM=<krsdlg> -DMAJOR=<major version> -DREADELF=<readelf> -DNM=<nm>.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${READELF} -d ${PROGRAM}
    RESULT_VARIABLE rc OUTPUT_VARIABLE dynamic ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${PROGRAM}: ${err}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
list(JOIN needed "\n  " needed_lines)
foreach(library libKRSCommonDialog.so.${MAJOR} libKRSCommonDialogCore.so.${MAJOR})
    string(REPLACE "." "\\." pattern "${library}")
    if(NOT needed_lines MATCHES "\\[${pattern}\\]")
        message(FATAL_ERROR "${PROGRAM} does not need ${library}; it needs:\n  ${needed_lines}")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../SymbolListing.cmake)
krs_defined_symbols(symbols ${NM} ${PROGRAM})
set(copies "")
set(count 0)
foreach(symbol ${symbols})
    math(EXPR count "${count} + 1")
    # A name of a namespace below KRSCommonDialog other than those of the public headers.
    string(REGEX MATCHALL "KRSCommonDialog::[a-z][A-Za-z0-9_]*::" nested "${symbol}")
    foreach(scope ${nested})
        if(NOT scope MATCHES "^KRSCommonDialog::(hr|iid|dispatch|tooling)::$")
            string(APPEND copies "  ${symbol}\n")
            break()
        endif()
    endforeach()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${NM} listed nothing in ${PROGRAM}")
endif()
if(NOT copies STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} holds code of the libraries' internals:\n${copies}")
endif()
message(STATUS "${PROGRAM}: needs the shipped libraries, ${count} symbols of its own")
