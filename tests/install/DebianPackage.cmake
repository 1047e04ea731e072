# Builds the Debian packages of this build (scripts/debian-packages) and checks them as Debian
# and a user's dpkg see them: lintian passes them (also pedantic, and hardened); each package has
# its section, priority, dependencies, copyright and changelog; the runtime declares its libraries
# (shlibs) and activates the loader's cache (ldconfig trigger); the files are where the packages
# split them. Then krsdlg runs from a root with only the runtime and the tool unpacked, and the
# example host builds against the development package's files.
# Run with -DSOURCE_DIR= -DBUILD_DIR= -DWORK_DIR= -DVERSION= -DLINTIAN= -DLIBDIR= (the build's
# library folder, Debian's multiarch one).
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
    set(run_error "${err}" PARENT_SCOPE)
endfunction()

run(${SOURCE_DIR}/scripts/debian-packages ${BUILD_DIR} ${WORK_DIR}/deb)
run(dpkg --print-architecture)
string(STRIP "${run_output}" arch)
set(runtime ${WORK_DIR}/deb/libkrscommondialog2_${VERSION}_${arch}.deb)
set(dev ${WORK_DIR}/deb/libkrscommondialog-dev_${VERSION}_${arch}.deb)
set(tool ${WORK_DIR}/deb/krsdlg_${VERSION}_${arch}.deb)
file(GLOB debs ${WORK_DIR}/deb/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 3 OR NOT EXISTS ${runtime} OR NOT EXISTS ${dev} OR NOT EXISTS ${tool})
    message(FATAL_ERROR "expected the three packages of version ${VERSION}, got: ${debs}")
endif()

# Debian's own checker: no error, no warning, nothing pedantic, and of its informational tags
# neither a missing link hardening (relro, bindnow) nor an override that no longer applies
# (overrides carry their reasons in debian/). Its tag for unchecked string functions is a guess
# that comes and goes with the code (a library whose calls all have known sizes has none to
# check), so it does not count.
execute_process(COMMAND ${LINTIAN} --pedantic --display-info --fail-on error,warning,pedantic
        --tag-display-limit 0 ${debs}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)I: [^ ]+ (hardening-no-(relro|bindnow)|unused-override) ")
    message(FATAL_ERROR "lintian finds faults (${rc}):\n${out}\n${err}")
endif()

function(expect_field deb field pattern)
    run(dpkg-deb --field ${deb} ${field})
    if(NOT run_output MATCHES "${pattern}")
        get_filename_component(name ${deb} NAME)
        message(FATAL_ERROR "${name} ${field}: '${run_output}' does not match '${pattern}'")
    endif()
endfunction()
string(REPLACE "." "\\." version "${VERSION}")
foreach(deb ${debs})
    expect_field(${deb} Version "^${version}\n$")
    expect_field(${deb} Priority "^optional\n$")
    expect_field(${deb} Maintainer "^[^\n]+ <[^@ ]+@[^> ]+>\n$")
    expect_field(${deb} Description "^[^\n]+\n [^\n]+")
endforeach()
expect_field(${runtime} Section "^libs\n$")
expect_field(${dev} Section "^libdevel\n$")
expect_field(${tool} Section "^utils\n$")
# The runtime's dependencies are computed from what its binaries link; by hand only the fonts
# the dialogs are laid out for. The others depend on the runtime of their own version.
foreach(dependency "libc6 \\(>= [0-9.]+\\)" "libstdc\\+\\+6 \\(>= [0-9]+\\)" "libqt6core6 \\(>= 6"
        "libqt6widgets6 \\(>= 6" "libsqlite3-0 \\(>= 3" "fonts-liberation2" "fonts-dejavu-core")
    expect_field(${runtime} Depends "(^|, )${dependency}")
endforeach()
expect_field(${dev} Depends "(^|, )libkrscommondialog2 \\(= ${version}\\)")
expect_field(${tool} Depends "(^|, )libkrscommondialog2 \\(= ${version}\\)")
expect_field(${tool} Depends "(^|, )libstdc\\+\\+6 \\(>= [0-9]+\\)")

# Packages built against the libraries depend on this version or a later one; installing or
# removing the runtime refreshes the loader's cache through the trigger, with no script.
run(dpkg-deb --info ${runtime} shlibs)
foreach(library libKRSCommonDialog libKRSCommonDialogCore)
    if(NOT run_output MATCHES "(^|\n)${library} 2 libkrscommondialog2 \\(>= ${version}\\)\n")
        message(FATAL_ERROR "shlibs lacks ${library}:\n${run_output}")
    endif()
endforeach()
run(dpkg-deb --info ${runtime} triggers)
if(NOT run_output MATCHES "(^|\n)activate-noawait ldconfig\n")
    message(FATAL_ERROR "triggers: ${run_output}")
endif()

function(expect_files deb)
    cmake_parse_arguments(FILES "" "" "HAS;LACKS" ${ARGN})
    run(dpkg-deb --contents ${deb})
    get_filename_component(name ${deb} NAME)
    foreach(file ${FILES_HAS})
        string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "${file}")
        if(NOT run_output MATCHES " \\./${pattern}(\n| -> )")
            message(FATAL_ERROR "${name} lacks ${file}:\n${run_output}")
        endif()
    endforeach()
    foreach(pattern ${FILES_LACKS})
        if(run_output MATCHES " \\./${pattern}")
            message(FATAL_ERROR "${name} holds ${pattern}:\n${run_output}")
        endif()
    endforeach()
    if(run_output MATCHES "(/CMakeFiles/|\\.o\n| \\./usr/local/|/usr/lib/debug/)")
        message(FATAL_ERROR "${name} holds build files:\n${run_output}")
    endif()
endfunction()
foreach(package libkrscommondialog2 libkrscommondialog-dev krsdlg)
    set(docs_${package} usr/share/doc/${package}/copyright usr/share/doc/${package}/changelog.gz)
endforeach()
expect_files(${runtime}
    HAS usr/${LIBDIR}/libKRSCommonDialog.so.2.2.0 usr/${LIBDIR}/libKRSCommonDialog.so.2
        usr/${LIBDIR}/libKRSCommonDialogCore.so.2.2.0 usr/${LIBDIR}/libKRSCommonDialogCore.so.2
        usr/${LIBDIR}/KRSCommonDialog/libKRSPropertyPages.so
        usr/${LIBDIR}/KRSCommonDialog/libKRTools.so
        usr/${LIBDIR}/KRSCommonDialog/libKRSCommonDialog.so
        usr/share/KRSCommonDialog/sample-project.db
        ${docs_libkrscommondialog2}
    LACKS "usr/${LIBDIR}/libKRSCommonDialog\\.so " "usr/include" "usr/bin")
expect_files(${dev}
    HAS usr/${LIBDIR}/libKRSCommonDialog.so usr/${LIBDIR}/libKRSCommonDialogCore.so
        usr/include/KRSCommonDialog/Global.h usr/include/KRSCommonDialog/Automation.h
        usr/include/KRSCommonDialog/Version.h
        usr/${LIBDIR}/cmake/KRSCommonDialog/KRSCommonDialogConfig.cmake
        usr/${LIBDIR}/cmake/KRSCommonDialogCore/KRSCommonDialogCoreConfig.cmake
        usr/${LIBDIR}/pkgconfig/KRSCommonDialog.pc
        usr/share/doc/libkrscommondialog-dev/examples/host/CMakeLists.txt
        ${docs_libkrscommondialog-dev}
    LACKS "usr/${LIBDIR}/[^ ]*\\.so\\.2" "usr/bin")
expect_files(${tool}
    HAS usr/bin/krsdlg usr/share/man/man1/krsdlg.1.gz usr/share/bash-completion/completions/krsdlg
        usr/share/doc/krsdlg/examples/scripts/pick-and-edit.sh ${docs_krsdlg}
    LACKS "usr/lib/")

# The copyright files are machine-readable, the changelogs at this version.
set(root ${WORK_DIR}/root)
foreach(deb ${runtime} ${tool})
    run(dpkg-deb --extract ${deb} ${root})
endforeach()
file(STRINGS ${root}/usr/share/doc/krsdlg/copyright copyright LIMIT_COUNT 1)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$")
    message(FATAL_ERROR "not a machine-readable copyright file: ${copyright}")
endif()
run(gzip -dc ${root}/usr/share/doc/libkrscommondialog2/changelog.gz)
if(NOT run_output MATCHES "^krscommondialog \\(${version}\\) ")
    message(FATAL_ERROR "changelog: ${run_output}")
endif()

# Only the runtime and the tool: krsdlg runs, finds the components in their folder and the
# sample project, and registers the library by the file the runtime holds.
set(ENV{LD_LIBRARY_PATH} "")
unset(ENV{KORVANA_COMPONENT_DIR})
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
set(ENV{KORVANA_REGISTRY} ${WORK_DIR}/registry.reg)
set(krsdlg ${root}/usr/bin/krsdlg)
run(${krsdlg} --version)
if(NOT run_output STREQUAL "krsdlg ${VERSION}\n")
    message(FATAL_ERROR "krsdlg --version printed: ${run_output}")
endif()
run(${krsdlg} preview "@1v5.2@")
if(NOT run_output STREQUAL "00000.00\n")
    message(FATAL_ERROR "krsdlg preview printed: ${run_output}")
endif()
run(${krsdlg} item-datatype Tank1.Level)
if(NOT run_output STREQUAL "5\n")
    message(FATAL_ERROR "krsdlg item-datatype Tank1.Level printed: ${run_output}")
endif()
run(${krsdlg} select-item --screenshot ${WORK_DIR}/select-item.png)
run(${krsdlg} register)
file(READ ${WORK_DIR}/registry.reg registered)
if(NOT registered MATCHES "\"${root}/usr/${LIBDIR}/libKRSCommonDialog\\.so\\.2\"")
    message(FATAL_ERROR "register did not name the runtime's library:\n${registered}")
endif()

# With the development package too, the example host it ships builds against its files.
run(dpkg-deb --extract ${dev} ${root})
set(example ${root}/usr/share/doc/libkrscommondialog-dev/examples/host)
run(${CMAKE_COMMAND} -S ${example} -B ${WORK_DIR}/host -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DKRSCommonDialog_DIR=${root}/usr/${LIBDIR}/cmake/KRSCommonDialog)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/host)
set(ENV{LD_TRACE_LOADED_OBJECTS} 1)
run(${WORK_DIR}/host/krs-host-example)
unset(ENV{LD_TRACE_LOADED_OBJECTS})
set(library ${root}/usr/${LIBDIR}/libKRSCommonDialog.so.2)
if(NOT run_output MATCHES "libKRSCommonDialog.so.2 => ${library}")
    message(FATAL_ERROR "the example host does not link the package's library:\n${run_output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
