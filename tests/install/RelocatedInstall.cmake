# Installs the build into a scratch prefix, moves the installed tree elsewhere and runs it from
# there in an environment that cannot reach the build tree: krsdlg's engine commands, the silent
# item query over the sample project, dialog screenshots, and the example host built from its
# installed sources against the moved package. Checks that every library krsdlg loads comes from
# the moved tree and that no installed file names the build or source folder.
#
# Run with -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DIMAGE_COLOURS=<krs_image_colours>
# -DLIBDIR=<the library folder below the prefix>.
file(REMOVE_RECURSE ${WORK_DIR})
set(staged ${WORK_DIR}/staged)
set(prefix ${WORK_DIR}/moved/opt/krs)

function(run)
    cmake_parse_arguments(RUN "" "EXPECT_RC" "" ${ARGN})
    if(NOT DEFINED RUN_EXPECT_RC)
        set(RUN_EXPECT_RC 0)
    endif()
    execute_process(COMMAND ${RUN_UNPARSED_ARGUMENTS}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc STREQUAL RUN_EXPECT_RC)
        message(FATAL_ERROR
            "${RUN_UNPARSED_ARGUMENTS}: exit ${rc}, expected ${RUN_EXPECT_RC}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
    set(run_error "${err}" PARENT_SCOPE)
endfunction()

# Stripped, as the Debian package installs it: debug information names the sources by design.
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staged} --strip)
file(MAKE_DIRECTORY ${WORK_DIR}/moved/opt)
file(RENAME ${staged} ${prefix})

foreach(file bin/krsdlg ${LIBDIR}/libKRSCommonDialog.so ${LIBDIR}/libKRSCommonDialog.so.2
        ${LIBDIR}/libKRSCommonDialog.so.2.2.0 ${LIBDIR}/libKRSCommonDialogCore.so.2
        ${LIBDIR}/KRSCommonDialog/libKRSPropertyPages.so ${LIBDIR}/KRSCommonDialog/libKRTools.so
        ${LIBDIR}/KRSCommonDialog/libKRSCommonDialog.so share/KRSCommonDialog/sample-project.db
        include/KRSCommonDialog/Global.h include/KRSCommonDialog/Handlers.h
        include/KRSCommonDialog/Tooling.h include/KRSCommonDialog/Version.h
        ${LIBDIR}/cmake/KRSCommonDialog/KRSCommonDialogConfig.cmake
        ${LIBDIR}/pkgconfig/KRSCommonDialog.pc
        share/man/man1/krsdlg.1 share/bash-completion/completions/krsdlg
        share/doc/KRSCommonDialog/examples/host/CMakeLists.txt
        share/doc/KRSCommonDialog/examples/scripts/pick-and-edit.sh)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# No installed file names the build or the source tree (a compiled-in path would break the
# moved tree, and shows the build machine's layout).
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${prefix}/*)
foreach(file ${installed})
    if(IS_SYMLINK ${file})
        continue()
    endif()
    foreach(tree ${BUILD_DIR} ${SOURCE_DIR})
        string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" tree_pattern "${tree}")
        file(STRINGS ${file} hits REGEX "${tree_pattern}")
        if(hits)
            list(GET hits 0 hit)
            message(FATAL_ERROR "${file} names ${tree}: ${hit}")
        endif()
    endforeach()
endforeach()

# A user's environment: no variable that points into the build tree, a registry of its own.
set(ENV{LD_LIBRARY_PATH} "")
unset(ENV{KORVANA_COMPONENT_DIR})
unset(ENV{QT_QPA_PLATFORM})
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{XDG_CONFIG_HOME})
set(ENV{HOME} ${WORK_DIR}/home)
set(ENV{KORVANA_REGISTRY} ${WORK_DIR}/home/registry.reg)
set(krsdlg ${prefix}/bin/krsdlg)

run(${krsdlg} --version)
if(NOT run_output MATCHES "^krsdlg 2\\.2\\.0\n$")
    message(FATAL_ERROR "krsdlg --version printed: ${run_output}")
endif()
run(${krsdlg} preview "@1v5.2@")
if(NOT run_output STREQUAL "00000.00\n")
    message(FATAL_ERROR "krsdlg preview printed: ${run_output}")
endif()

# Every library of ours that krsdlg loads, linked or loaded by program id, is the moved one.
function(expect_loaded_from_prefix log)
    string(REGEX MATCHALL "calling init: [^\n]*" inits "${log}")
    set(ours "")
    foreach(init ${inits})
        string(REPLACE "calling init: " "" path "${init}")
        file(REAL_PATH ${path} path)
        if(path MATCHES "lib(KRSCommonDialog|KRSPropertyPages|KRTools)")
            list(APPEND ours ${path})
            if(NOT path MATCHES "^${prefix}/${LIBDIR}/")
                message(FATAL_ERROR "loaded from outside the moved tree: ${path}")
            endif()
        endif()
    endforeach()
    if(NOT ours)
        message(FATAL_ERROR "no library of ours in the loader's log:\n${log}")
    endif()
    set(loaded "${ours}" PARENT_SCOPE)
endfunction()

# The silent query answers from the sample project, found beside the moved component.
set(ENV{LD_DEBUG} files)
run(${krsdlg} item-datatype Tank1.Level)
unset(ENV{LD_DEBUG})
expect_loaded_from_prefix("${run_error}")
if(NOT run_output STREQUAL "5\n" OR NOT loaded MATCHES "libKRSPropertyPages.so")
    message(FATAL_ERROR "item-datatype Tank1.Level printed ${run_output} with ${loaded}")
endif()

function(expect_painted png)
    run(${IMAGE_COLOURS} ${png})
    if(NOT run_output MATCHES "^([0-9]+)x([0-9]+) ([0-9]+)")
        message(FATAL_ERROR "${png}: ${run_output}")
    endif()
    if(CMAKE_MATCH_1 LESS 200 OR CMAKE_MATCH_2 LESS 50 OR CMAKE_MATCH_3 LESS 8)
        message(FATAL_ERROR "${png} looks blank: ${run_output}")
    endif()
endfunction()

# A dialog screenshot; `component` is a library the dialog loads by program id.
function(expect_screenshot name component)
    set(png ${WORK_DIR}/${name}.png)
    set(ENV{LD_DEBUG} files)
    run(${krsdlg} ${ARGN} --screenshot ${png})
    unset(ENV{LD_DEBUG})
    expect_loaded_from_prefix("${run_error}")
    if(component AND NOT loaded MATCHES "${component}")
        message(FATAL_ERROR "${ARGN} did not load ${component}: ${loaded}")
    endif()
    expect_painted(${png})
endfunction()

expect_screenshot(datetime "" edit-datetime)
expect_screenshot(fareast libKRTools.so edit-indextext "@1v5.2@" --lcid 1041)
expect_screenshot(select-item libKRSPropertyPages.so select-item)

# The example host from its installed sources, against the moved package.
set(example ${prefix}/share/doc/KRSCommonDialog/examples/host)
run(${CMAKE_COMMAND} -S ${example} -B ${WORK_DIR}/host -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/host)
set(ENV{LD_TRACE_LOADED_OBJECTS} 1)
run(${WORK_DIR}/host/krs-host-example)
unset(ENV{LD_TRACE_LOADED_OBJECTS})
if(NOT run_output MATCHES "libKRSCommonDialog.so.2 => ${prefix}/${LIBDIR}/libKRSCommonDialog.so.2")
    message(FATAL_ERROR "the example host does not link the moved library:\n${run_output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
