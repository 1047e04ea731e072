# Warnings for the project's own targets; third-party headers come in as system includes.
# KRS_WERROR (on in CI) turns them into errors.
function(krs_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
        $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
        $<$<BOOL:${KRS_WERROR}>:-Werror>)
endfunction()
