# krs_defined_symbols(<out> <nm> <file> [nm options...]): the demangled names of the symbols that
# <file> defines, as `nm --defined-only --demangle` lists them, one list element each. Fails
# naming nm and the file when nm does.
function(krs_defined_symbols out nm file)
    execute_process(COMMAND ${nm} ${ARGN} --defined-only --demangle ${file}
        RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${nm} failed on ${file}: ${err}")
    endif()
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(symbols "")
    foreach(line ${lines})
        # "<address> <type> <name>"
        if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.*)$")
            list(APPEND symbols "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} "${symbols}" PARENT_SCOPE)
endfunction()
