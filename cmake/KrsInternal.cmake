# Internal targets and the layering they enforce.
#
# Internal headers are included by their path from src/ ("platform/forms/Form.h"). A target does
# not see all of src/: each internal library gets an include root of its own in the build tree
# that holds only a link to its folder (<root>/platform/forms -> src/platform/forms). The root is
# a PUBLIC include directory, so a target sees exactly the folders of the targets it links, and
# an include of a layer it does not link fails to compile.
#
#   krs_internal_library(<target> <folder relative to src> [sources...])
#
# declares a static library of the folder's sources, compiled with hidden visibility and the
# project's warnings. Link what it uses with target_link_libraries as usual:
#
#   krs_internal_library(krs_select select FItemSelect.cpp FItemSelect.h)
#   target_link_libraries(krs_select PUBLIC krs_forms KRSCommonDialogCore)
#
# Which libraries a new target links:
# - a toolkit-free core target links the other core targets it uses (never Qt); it is part of
#   libKRSCommonDialogCore.so once it is listed in src/core/CMakeLists.txt;
# - everything above the core (the forms layer, a dialog, a tool, a test of those) links
#   KRSCommonDialogCore, the shared core, and never a core archive: the string table and the
#   error information of a thread exist once in a process, also when components are loaded;
# - a dialog library joins libKRSCommonDialog.so through the list in src/service/CMakeLists.txt.
#
# The shared libraries export nothing by default. A declaration in a public header is marked
# KRSCOMMONDIALOG_CORE_EXPORT (<KRSCommonDialog/CoreExport.h>, core) or KRSCOMMONDIALOG_EXPORT
# (<KRSCommonDialog/Export.h>, dialogs) and its name added to tests/ExportedSymbols.cmake. A
# header of a core folder that code above the core uses puts its declarations between
# "#pragma GCC visibility push(default)" and "#pragma GCC visibility pop" (see
# src/resources/MResources.h), in one of the namespaces of the private node of
# cmake/core-exports.map (automation, datetime, indextext, registry, resources, text, typelib).
#
# Two targets may share a folder (the engine and the dialog of src/datetime); both roots then
# show that folder.
function(krs_internal_library target folder)
    add_library(${target} STATIC ${ARGN})
    krs_include_root(${target} ${folder})
    krs_hidden_visibility(${target})
    krs_warnings(${target})
endfunction()

# Gives `target` the include root that shows src/<folder> (see above).
function(krs_include_root target folder)
    set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${root}>
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
endfunction()

# Only what is marked for export (the generated export macros) leaves a shared library.
function(krs_hidden_visibility target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Keeps template instantiations of the standard library and Qt out of a shared library's dynamic
# symbols: they are the caller's own, never part of our ABI. An optional second argument names
# another version script of cmake/ (the core's, which also versions its symbols).
function(krs_local_templates target)
    set(script ${PROJECT_SOURCE_DIR}/cmake/exports.map)
    if(ARGC GREATER 1)
        set(script ${PROJECT_SOURCE_DIR}/cmake/${ARGV1})
    endif()
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# A component: a shared library that the class registry loads with dlopen by program id
# (CreateObject("Lib.Class") loads libLib.so from the folder of libKRSCommonDialogCore.so). It
# exports only its C entry points (DllGetClassObject, DllClassIdFromProgId, DllCanUnloadNow and,
# if it registers itself, DllRegisterServer/DllUnregisterServer, each marked with
# KRSCOMMONDIALOG_COMPONENT_EXPORT from <KRSCommonDialog/ComponentExport.h>), links
# KRSCommonDialogCore (so that its failures are the host's AutomationError and the descriptions
# its entry points leave reach the host) and the internal archives above the core it needs, and
# lands beside the libraries (build/lib, <prefix>/lib):
#
#   krs_component_library(KRTools platform/krtools KRTextBox.cpp ...)
#   target_link_libraries(KRTools PRIVATE krs_forms KRSCommonDialogCore)
#
# The forms layer it links is its own copy: its controls live in the host's forms, but handlers
# set through the public setHelpHandler/setBeepHandler reach the host's copy only.
function(krs_component_library target folder)
    add_library(${target} MODULE ${ARGN})
    krs_include_root(${target} ${folder})
    krs_component_properties(${target})
    set_target_properties(${target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
        INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# What makes a loadable library a component (also for the tests' own components).
function(krs_component_properties target)
    krs_hidden_visibility(${target})
    krs_local_templates(${target})
    krs_warnings(${target})
    set_target_properties(${target} PROPERTIES PREFIX lib)
    target_link_options(${target} PRIVATE "LINKER:-Bsymbolic")
    krs_no_undefined(${target})
endfunction()

# A shared library must resolve every symbol itself, except under clang's sanitizers: clang links
# their runtimes into the executable only, so an instrumented library leaves their symbols to be
# bound at load time.
function(krs_no_undefined target)
    if(NOT (KRS_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
        target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
endfunction()
