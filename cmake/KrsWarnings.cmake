# Warnings for the project's own targets; third-party headers come in as system includes.
# CMAKE_COMPILE_WARNING_AS_ERROR (on in scripts/test) turns them into errors.
function(krs_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
        $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
endfunction()
