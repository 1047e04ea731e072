# Precompiled headers for the targets over Qt (an option, on in CI). Most of a translation
# unit's compile time here is parsing the same Qt, GoogleTest and standard library headers:
# a test of a hundred lines takes about six seconds to be parsed alone (-fsyntax-only). Two
# precompiled headers, built once a build tree, serve every such target:
#
#   krs_precompiled_headers(<target> LIBRARY|TEST)
#
# LIBRARY for the modules above the core (hidden visibility, as krs_module sets it), TEST for the
# test programs that link Qt Widgets and GoogleTest. GCC refuses a precompiled header made with
# other options (CMake passes -Winvalid-pch, which warnings as errors make an error), so a target
# whose flags drift from its kind's fails to build rather than silently parsing everything again.
#
# KRS_PRECOMPILED_HEADERS is OFF, TESTS (the test programs only) or ON (both kinds). CI's
# sanitizer build takes TESTS, so that every file of the libraries is still compiled once on its
# own includes and a missing one fails there.
set(KRS_PRECOMPILED_HEADERS OFF CACHE STRING
    "Precompile the common Qt, GoogleTest and standard headers: OFF, TESTS or ON")
set_property(CACHE KRS_PRECOMPILED_HEADERS PROPERTY STRINGS OFF TESTS ON)
if(NOT KRS_PRECOMPILED_HEADERS MATCHES "^(OFF|TESTS|ON)$")
    message(FATAL_ERROR "KRS_PRECOMPILED_HEADERS must be OFF, TESTS or ON")
endif()

set(krs_pch_common_headers
    <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <optional> <string>
    <string_view> <utility> <vector>
    <QApplication> <QLabel> <QLineEdit> <QPainter> <QPointer> <QString> <QTimer> <QWidget>
    <QAbstractItemView>)

function(krs_precompiled_headers target kind)
    if(KRS_PRECOMPILED_HEADERS STREQUAL "OFF"
       OR (KRS_PRECOMPILED_HEADERS STREQUAL "TESTS" AND NOT kind STREQUAL "TEST"))
        return()
    endif()
    string(TOLOWER "${kind}" lower)
    set(pch krs_pch_${lower})
    if(NOT TARGET ${pch})
        add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.cpp)
        target_link_libraries(${pch} PRIVATE Qt6::Widgets)
        krs_warnings(${pch})
        set(headers ${krs_pch_common_headers})
        if(kind STREQUAL "LIBRARY")
            krs_hidden_visibility(${pch})
        elseif(kind STREQUAL "TEST")
            target_link_libraries(${pch} PRIVATE GTest::gtest)
            # As an executable is compiled (-fPIE besides the -fPIC that Qt asks for).
            target_compile_options(${pch} PRIVATE -fPIE)
            list(APPEND headers <gtest/gtest.h>)
        else()
            message(FATAL_ERROR "krs_precompiled_headers: kind must be LIBRARY or TEST")
        endif()
        target_precompile_headers(${pch} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()
