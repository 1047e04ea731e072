# Configures the core alone with the former option names and checks that they still work once:
# KRS_BUILD_TESTS=OFF turns BUILD_TESTING off, KRS_WERROR=ON turns
# CMAKE_COMPILE_WARNING_AS_ERROR on, each with a deprecation message, and the old names leave the
# cache, so that the new names decide from then on.
# Run with -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR=.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
        -DKRS_WITH_QT=OFF -DKRS_BUILD_BENCH=OFF -DKRS_BUILD_TESTS=OFF -DKRS_WERROR=ON
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configure failed (${rc}):\n${out}\n${err}")
endif()
foreach(old KRS_BUILD_TESTS KRS_WERROR)
    if(NOT err MATCHES "${old} is deprecated")
        message(FATAL_ERROR "no deprecation message for ${old}:\n${err}")
    endif()
endforeach()
file(STRINGS ${WORK_DIR}/CMakeCache.txt cache REGEX "^[A-Z_]+:[A-Z]+=")
foreach(expected "BUILD_TESTING:BOOL=OFF" "CMAKE_COMPILE_WARNING_AS_ERROR:BOOL=ON")
    if(NOT expected IN_LIST cache)
        message(FATAL_ERROR "the cache lacks ${expected}:\n${cache}")
    endif()
endforeach()
if(cache MATCHES "(^|;)KRS_(BUILD_TESTS|WERROR):")
    message(FATAL_ERROR "a former option name stays in the cache:\n${cache}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
