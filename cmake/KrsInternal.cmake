# Internal targets and the layering they enforce.
#
# The folders under src/ are the layers, from the bottom: core (toolkit-free, one folder a
# module), forms (the dialog toolkit over Qt Widgets), components (the separately loaded
# component libraries), dialogs (one folder a group of dialogs) and service (Global and the
# library's entry points). Every folder is one target, an object library:
#
#   krs_module(<target> [PART_OF <shared library>] <sources...>)
#
# Its include directory is its layer's folder, and an internal header is included by its path
# from there: "automation/Variant.h" and "resources/MResources.h" in the core,
# "propertypages/SelectionControls.h" in the components, "select/FItemSelect.h" in the dialogs,
# "Form.h" in the forms layer and "GlobalObject.h" in the service, whose folders are their
# layers. A target sees only the layers of the targets it links, so an include of a layer above
# it, or of Qt in the core, does not compile (tests/layering checks both).
#
# PART_OF names the shared library the module's objects go into (KRSCommonDialogCore for the
# core, KRSCommonDialog above it); adding a module to a library is that one word. The same
# objects also make an archive of each library (krs_core_archive, krs_library_archive) for the
# tests, benchmarks and fuzz targets that reach into internals. Which modules a new module
# links:
# - a core module links the other core modules it uses (never Qt);
# - everything above the core links KRSCommonDialogCore, the shared core, and never a core
#   module or archive: the string table and the error information of a thread exist once in a
#   process, also when components are loaded.
#
# The shared libraries export nothing by default. A declaration in a public header is marked
# KRSCOMMONDIALOG_CORE_EXPORT (<KRSCommonDialog/CoreExport.h>, core) or KRSCOMMONDIALOG_EXPORT
# (<KRSCommonDialog/Export.h>, dialogs) and its name added to tests/ExportedSymbols.cmake. A
# header of a core folder that code above the core uses puts its declarations between
# "#pragma GCC visibility push(default)" and "#pragma GCC visibility pop" (see
# src/core/resources/MResources.h), in one of the namespaces of the private node of
# cmake/core-exports.map (automation, datetime, indextext, registry, resources, settings, text,
# typelib).
function(krs_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PART_OF" "")
    add_library(${target} OBJECT ${arg_UNPARSED_ARGUMENTS})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX MATCH "^[^/]+" layer "${folder}")
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src/${layer}>
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
    krs_hidden_visibility(${target})
    krs_warnings(${target})
    if(layer STREQUAL "core")
        krs_fuzz_coverage(${target})
    else()
        krs_precompiled_headers(${target} LIBRARY)
    endif()
    if(arg_PART_OF)
        set_property(GLOBAL APPEND PROPERTY KRS_MODULES_OF_${arg_PART_OF} ${target})
    endif()
endfunction()

# In a fuzz build (KRS_BUILD_FUZZ), the coverage instrumentation that libFuzzer reads, for a
# target whose code the fuzz targets reach.
function(krs_fuzz_coverage target)
    if(KRS_BUILD_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# The modules that krs_module(... PART_OF <library>) gave to a shared library.
function(krs_modules_of library out)
    get_property(modules GLOBAL PROPERTY KRS_MODULES_OF_${library})
    set(${out} ${modules} PARENT_SCOPE)
endfunction()

# A shared library's modules, also as an archive for what reaches into its internals.
function(krs_module_archive library archive)
    krs_modules_of(${library} modules)
    add_library(${archive} STATIC)
    target_link_libraries(${archive} PUBLIC ${modules})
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
# lands beside the libraries (build/lib, <prefix>/lib). Its include directory is its layer's
# folder, src/components:
#
#   krs_component_library(KRTools KRTextBox.cpp ...)
#   target_link_libraries(KRTools PRIVATE krs_forms KRSCommonDialogCore)
#
# The forms layer it links (the objects of krs_forms) is its own copy: its controls live in the host's forms, but handlers
# set through the public setHelpHandler/setBeepHandler reach the host's copy only.
function(krs_component_library target)
    add_library(${target} MODULE ${ARGN})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/components)
    krs_component_properties(${target})
    set_target_properties(${target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${KRS_COMPONENT_OUTPUT_DIRECTORY}
        INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${KRS_COMPONENT_SUBDIR})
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
