# Internal targets and the layering they enforce.
#
# The folders under src/ are the layers, from the bottom: core (toolkit-free, one folder a
# module), forms (the dialog toolkit over Qt Widgets), components (the separately loaded
# component libraries), dialogs (one folder a group of dialogs) and service (Global and the
# library's entry points). Every folder is one target, an object library (an interface library
# when it holds headers only):
#
#   krs_module(<target> [PART_OF <shared library>] [USES [PUBLIC|PRIVATE] <module>...]
#              <sources...>)
#
# USES names the modules whose headers the module includes, up to the first source file (a name
# with an extension), and a module sees exactly those: its include root is a folder of the build
# tree (module-include/<target>) holding one link, <layer>/<folder>, to its own folder, and it
# gets its own root, the roots of the modules it uses and the public include/ (with the
# generated headers). An internal header is included by its path from src/, so that the line
# names the layer: "core/automation/TextCodec.h", "core/indextext/EditorRules.h" (a core
# module), "dialogs/indextext/PlaceholderMarks.h" (a dialog), "forms/Form.h",
# "service/GlobalObject.h", also from within the same folder. An include of a module not used,
# of a layer above, or of Qt in the core, does not compile (tests/layering checks such cases).
#
# PUBLIC (the default) is for a module whose headers a header of this one includes: the users of
# this module then get its root too, as its headers need; PRIVATE for one included only by the
# sources. The module states which, as with target_link_libraries, rather than the build working
# it out from what each header includes. A module uses only modules added before it, of its own
# layer or below (a configure error otherwise).
#
# What a use links: in the core, the used module. Above the core, a module that is part of the
# shared core (or a core module of headers only) is not linked: its root comes with
# KRSCommonDialogCore, the shared core, which is linked instead, so that the string table and the
# error information of a thread exist once in a process, also when components are loaded. Any
# other module (a module above the core, the project database reader, which is no part of the
# shared core) is linked as its objects. A module above the core that links a module of the
# shared core by hand is a configure error.
#
# PART_OF names the shared library the module's objects go into (KRSCommonDialogCore for the
# core, KRSCommonDialog above it); adding a module to a library is that one word, wherever the
# module is added: the library collects its modules at the end of the configuration. The same
# objects also make an archive of each library (krs_core_archive, krs_library_archive) for the
# tests, benchmarks and fuzz targets that reach into internals; an archive gives the roots of its
# library's modules and of every core module, the broad set those tests use.
#
# A component names its uses as a module does (krs_component_library); other targets (tests,
# benchmarks) link the modules they use or state them with krs_uses, under the same rules;
# krs_uses(<target> HEADERS ...) gives the roots only, for a program that links the shipped
# libraries and no second copy of their objects. krsdlg uses no module: it sees the public
# headers only.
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
    _krs_parse_module_arguments(${ARGN})
    set(header_only ON)
    foreach(source ${sources})
        if(NOT source MATCHES "\\.h$")
            set(header_only OFF)
        endif()
    endforeach()
    if(header_only)
        add_library(${target} INTERFACE ${sources})
    else()
        add_library(${target} OBJECT ${sources})
    endif()
    _krs_module_root(${target})
    if(header_only)
        target_link_libraries(${target} INTERFACE ${target}_includes)
    else()
        target_link_libraries(${target} PUBLIC ${target}_includes)
        krs_hidden_visibility(${target})
        krs_warnings(${target})
        if(KRS_LAYER STREQUAL "core")
            krs_fuzz_coverage(${target})
        else()
            krs_precompiled_headers(${target} LIBRARY)
        endif()
    endif()
    if(KRS_LAYER STREQUAL "core"
       AND (header_only OR part_of STREQUAL "KRSCommonDialogCore"))
        set_target_properties(${target} PROPERTIES KRS_IN_SHARED_CORE ON)
    endif()
    if(part_of)
        set_property(GLOBAL APPEND PROPERTY KRS_MODULES_OF_${part_of} ${target})
    endif()
    set_property(GLOBAL APPEND PROPERTY KRS_MODULES_IN_${KRS_LAYER} ${target})
    krs_uses(${target} ${uses})
endfunction()

# Splits krs_module's arguments into part_of, uses and sources (in the caller's scope).
macro(_krs_parse_module_arguments)
    set(part_of "")
    set(uses "")
    set(sources "")
    set(_krs_state "")
    foreach(_krs_arg ${ARGN})
        if(_krs_state STREQUAL "PART_OF")
            set(part_of ${_krs_arg})
            set(_krs_state "")
        elseif(_krs_arg STREQUAL "PART_OF" AND NOT sources)
            set(_krs_state PART_OF)
        elseif(_krs_arg STREQUAL "USES" AND NOT sources)
            set(_krs_state USES)
        elseif(_krs_state STREQUAL "USES" AND NOT _krs_arg MATCHES "\\.")
            list(APPEND uses ${_krs_arg})
        else()
            set(_krs_state "")
            list(APPEND sources ${_krs_arg})
        endif()
    endforeach()
endmacro()

# The include root of a target made in a folder of src/: <binary dir>/module-include/<target>
# with a link <layer>/<folder> to the folder, as the interface target <target>_includes. Sets
# KRS_LAYER in the caller's scope.
function(_krs_module_root target)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "^\\.\\.")
        message(FATAL_ERROR "${target}: a module lives in a folder of src/")
    endif()
    string(REGEX MATCH "^[^/]+" layer "${folder}")
    set(root ${PROJECT_BINARY_DIR}/module-include/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    add_library(${target}_includes INTERFACE)
    target_include_directories(${target}_includes INTERFACE
        $<BUILD_INTERFACE:${root}>
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
    set_target_properties(${target} PROPERTIES KRS_LAYER ${layer})
    set(KRS_LAYER ${layer} PARENT_SCOPE)
endfunction()

#   krs_uses(<target> [HEADERS] [PUBLIC|PRIVATE] <module>...)
#
# The modules that a target includes, linked as krs_module's USES links them. A target that is no
# module counts as above the core. HEADERS gives the include roots only (and the shared core for
# a module of it).
function(krs_uses target)
    get_target_property(layer ${target} KRS_LAYER)
    get_target_property(type ${target} TYPE)
    set(visibility PUBLIC)
    if(NOT layer)
        set(visibility PRIVATE)
    endif()
    set(headers_only OFF)
    set(ranks core forms components dialogs service)
    foreach(used ${ARGN})
        if(used MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
            set(visibility ${used})
            continue()
        elseif(used STREQUAL "HEADERS")
            set(headers_only ON)
            continue()
        endif()
        if(NOT TARGET ${used}_includes)
            message(FATAL_ERROR "${target} uses ${used}, which is no module added before it")
        endif()
        get_target_property(used_layer ${used} KRS_LAYER)
        if(layer)
            list(FIND ranks ${layer} rank)
            list(FIND ranks ${used_layer} used_rank)
            if(used_rank GREATER rank)
                message(FATAL_ERROR "${target} (${layer}) uses ${used} of the layer above, ${used_layer}")
            endif()
        endif()
        set(link_visibility ${visibility})
        if(type STREQUAL "INTERFACE_LIBRARY")
            set(link_visibility INTERFACE)
        endif()
        get_target_property(in_shared_core ${used} KRS_IN_SHARED_CORE)
        if(headers_only)
            target_link_libraries(${target} ${link_visibility} ${used}_includes)
            if(in_shared_core)
                target_link_libraries(${target} ${link_visibility} KRSCommonDialogCore)
            endif()
        elseif(layer STREQUAL "core" OR NOT in_shared_core)
            target_link_libraries(${target} ${link_visibility} ${used})
        else()
            target_link_libraries(${target} ${link_visibility} ${used}_includes KRSCommonDialogCore)
        endif()
        # The users of a module see the roots of the modules its headers include.
        if(TARGET ${target}_includes AND NOT link_visibility STREQUAL "PRIVATE")
            target_link_libraries(${target}_includes INTERFACE ${used}_includes)
        endif()
    endforeach()
endfunction()

# In a fuzz build (KRS_BUILD_FUZZ), the coverage instrumentation that libFuzzer reads, for a
# target whose code the fuzz targets reach.
function(krs_fuzz_coverage target)
    if(KRS_BUILD_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# A shared library's modules, linked into it at the end of the configuration (so that a module
# added after the library is in it too), and the same objects as an archive for what reaches into
# its internals:
#
#   krs_library_modules(<shared library> <archive> [INCLUDES_OF <layer>...])
#
# The archive gives the include roots of the library's modules and of every module of the layers
# INCLUDES_OF names (the shared core's, for an archive above it).
function(krs_library_modules library archive)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "INCLUDES_OF")
    add_library(${archive} STATIC)
    cmake_language(EVAL CODE "
        cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
            CALL _krs_link_library_modules [[${library}]] [[${archive}]] ${arg_INCLUDES_OF})")
endfunction()

function(_krs_link_library_modules library archive)
    get_property(modules GLOBAL PROPERTY KRS_MODULES_OF_${library})
    if(NOT modules)
        message(FATAL_ERROR "${library} has no modules (krs_module(... PART_OF ${library}))")
    endif()
    target_link_libraries(${library} PRIVATE ${modules})
    target_link_libraries(${archive} PUBLIC ${modules})
    foreach(layer ${ARGN})
        get_property(layer_modules GLOBAL PROPERTY KRS_MODULES_IN_${layer})
        list(TRANSFORM layer_modules APPEND _includes)
        target_link_libraries(${archive} INTERFACE ${layer_modules})
    endforeach()
    foreach(module ${modules})
        target_link_libraries(${archive} INTERFACE ${module}_includes)
        # A link written by hand must not put a second copy of the shared core's objects above it.
        get_target_property(layer ${module} KRS_LAYER)
        get_target_property(libraries ${module} LINK_LIBRARIES)
        foreach(linked ${libraries})
            if(NOT layer STREQUAL "core" AND TARGET ${linked})
                get_target_property(in_shared_core ${linked} KRS_IN_SHARED_CORE)
                get_target_property(type ${linked} TYPE)
                if(in_shared_core AND type STREQUAL "OBJECT_LIBRARY")
                    message(FATAL_ERROR "${module} links ${linked}, a module of the shared core: "
                        "use it (USES ${linked}) to get its headers and the shared core")
                endif()
            endif()
        endforeach()
    endforeach()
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
# its entry points leave reach the host) and the modules above the core it uses, and lands beside
# the libraries (build/lib, <prefix>/lib). It sees its own folder and what it uses, as a module:
#
#   krs_component_library(KRTools USES krs_forms krs_contracts KRTextBox.cpp ...)
#
# The forms layer it links (the objects of krs_forms) is its own copy: its controls live in the
# host's forms, but handlers set through the public setHelpHandler/setBeepHandler reach the host's
# copy only.
function(krs_component_library target)
    _krs_parse_module_arguments(${ARGN})
    add_library(${target} MODULE ${sources})
    _krs_module_root(${target})
    target_link_libraries(${target} PRIVATE ${target}_includes KRSCommonDialogCore)
    krs_uses(${target} PRIVATE ${uses})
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
