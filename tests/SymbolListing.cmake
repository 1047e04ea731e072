# krs_defined_symbols(<out> <nm> <file> [nm options...]): the demangled names of the symbols that
# <file> defines, as `nm --defined-only --demangle` lists them (or as the options given say, e.g.
# --no-demangle), one list element each. Fails naming nm and the file when nm does. The listing
# is cut into names in whole-string operations: a sanitizer build's program defines tens of
# thousands of symbols, and appending them one by one costs CMake quadratic time.
function(krs_defined_symbols out nm file)
    execute_process(COMMAND ${nm} --defined-only --demangle ${ARGN} ${file}
        RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${nm} failed on ${file}: ${err}")
    endif()
    string(REPLACE ";" "\\;" listing "${listing}")
    # Each line is "<address> <type> <name>"; what is not such a line is dropped.
    string(REGEX MATCHALL "[0-9a-fA-F]* *[A-Za-z] [^\n]*" lines "${listing}")
    string(REGEX REPLACE "(^|;)[0-9a-fA-F]* *[A-Za-z] " "\\1" symbols "${lines}")
    set(${out} "${symbols}" PARENT_SCOPE)
endfunction()
