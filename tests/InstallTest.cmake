# Installs the build into a scratch prefix, then builds and runs a client against it twice:
# through find_package and through pkg-config (which leaves the C++ standard to the client, and
# the installed CMake targets name the include folder once). Run with -DBUILD_DIR= -DSOURCE_DIR=
# -DWORK_DIR= -DPACKAGE= (the package the client uses) -DEXPECT= (a regular expression its output
# matches) -DCXX=.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(ENV{KORVANA_REGISTRY} ${WORK_DIR}/no-registry.reg)
set(ENV{QT_QPA_PLATFORM} offscreen)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_client_output output)
    if(NOT output MATCHES "${EXPECT}")
        message(FATAL_ERROR "unexpected client output: ${output}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/client -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/client)
run(${WORK_DIR}/client/client)
expect_client_output("${run_output}")

file(GLOB_RECURSE targets_file ${prefix}/*/${PACKAGE}Targets.cmake)
file(STRINGS "${targets_file}" includes REGEX "INTERFACE_INCLUDE_DIRECTORIES")
if(NOT includes MATCHES "^ *INTERFACE_INCLUDE_DIRECTORIES \"\\$\\{_IMPORT_PREFIX\\}/include\"$")
    message(FATAL_ERROR "${targets_file}: ${includes}")
endif()

file(GLOB_RECURSE pc_file ${prefix}/*/${PACKAGE}.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs ${PACKAGE})
if(run_output MATCHES "-std=")
    message(FATAL_ERROR "${PACKAGE}.pc chooses the C++ standard for its clients: ${run_output}")
endif()
separate_arguments(flags UNIX_COMMAND "${run_output}")
get_filename_component(libdir "${pc_dir}" DIRECTORY)
run(${CXX} -std=c++20 ${SOURCE_DIR}/main.cpp ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/client-pc)
run(${WORK_DIR}/client-pc)
expect_client_output("${run_output}")
file(REMOVE_RECURSE ${WORK_DIR})
