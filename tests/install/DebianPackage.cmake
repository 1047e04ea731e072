# Builds the Debian package of the build and checks what a user's dpkg would see: the control
# fields, dependencies computed from the binaries, the files, and krsdlg run from the unpacked
# tree. Run with -DCPACK= -DBUILD_DIR= -DWORK_DIR= -DVERSION=.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${WORK_DIR})
file(GLOB deb ${WORK_DIR}/*.deb)
if(NOT deb MATCHES "/krscommondialog_${VERSION}_[a-z0-9]+\\.deb$")
    message(FATAL_ERROR "unexpected package file: ${deb}")
endif()

function(expect_field field pattern)
    run(dpkg-deb --field ${deb} ${field})
    if(NOT run_output MATCHES "${pattern}")
        message(FATAL_ERROR "${field}: '${run_output}' does not match '${pattern}'")
    endif()
endfunction()
expect_field(Package "^krscommondialog\n$")
expect_field(Version "^${VERSION}\n$")
expect_field(Section "^libs\n$")
expect_field(Maintainer "^[^\n]+ <[^@ ]+@[^> ]+>\n$")
expect_field(Description "^[^\n]+\n [^\n]+")
# Computed from what the binaries link, with versions; by hand only the fonts.
set(depends "libc6 \\(>= [0-9.]+\\)" "libstdc\\+\\+6 \\(>= [0-9]+\\)" "libqt6core6 \\(>= 6"
    "libqt6widgets6 \\(>= 6" "libsqlite3-0 \\(>= 3" "fonts-liberation2"
    "fonts-dejavu-core")
foreach(dependency ${depends})
    expect_field(Depends "(^|, )${dependency}")
endforeach()

run(dpkg-deb --contents ${deb})
set(listing "${run_output}")
set(files usr/bin/krsdlg usr/lib/libKRSCommonDialog.so.2.2.0 usr/lib/libKRSCommonDialogCore.so.2.2.0
    "usr/lib/libKRSCommonDialog.so.2 -> libKRSCommonDialog.so.2.2.0"
    usr/include/KRSCommonDialog/Global.h usr/lib/cmake/KRSCommonDialog/KRSCommonDialogConfig.cmake
    usr/lib/pkgconfig/KRSCommonDialog.pc usr/share/man/man1/krsdlg.1
    usr/share/bash-completion/completions/krsdlg usr/lib/libKRSPropertyPages.so
    usr/lib/libKRTools.so usr/share/KRSCommonDialog/sample-project.db)
foreach(file ${files})
    string(REPLACE "+" "\\+" pattern "${file}")
    if(NOT listing MATCHES " \\./${pattern}\n")
        message(FATAL_ERROR "the package lacks ${file}:\n${listing}")
    endif()
endforeach()
if(listing MATCHES "(/CMakeFiles/|\\.o\n| \\./usr/local/)")
    message(FATAL_ERROR "the package holds build files:\n${listing}")
endif()

# The package's libraries register themselves with the dynamic loader's cache and offer their
# versions to packages built against them.
run(dpkg-deb --info ${deb} shlibs)
if(NOT run_output MATCHES "libKRSCommonDialog 2 krscommondialog \\(>= ${VERSION}\\)")
    message(FATAL_ERROR "shlibs: ${run_output}")
endif()

run(dpkg-deb --extract ${deb} ${WORK_DIR}/root)
set(ENV{LD_LIBRARY_PATH} "")
unset(ENV{KORVANA_COMPONENT_DIR})
set(ENV{KORVANA_REGISTRY} ${WORK_DIR}/registry.reg)
run(${WORK_DIR}/root/usr/bin/krsdlg preview "@1v5.2@")
if(NOT run_output STREQUAL "00000.00\n")
    message(FATAL_ERROR "krsdlg preview printed: ${run_output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
