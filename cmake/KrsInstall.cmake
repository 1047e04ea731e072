# Installs a shared library of the project as a package of its own:
#
#   krs_install_package(<target> <description> <required package or "">)
#
# installs the library, a CMake package named <target> (find_package(<target>) gives the target
# KRSCommonDialog::<EXPORT_NAME>; it finds the required package first) and <target>.pc (which
# requires the required package's .pc). The .pc file finds its prefix from its own place, so
# that `cmake --install --prefix` works. The include folder comes from the target's own
# INSTALL_INTERFACE; the headers need C++20, which the CMake targets require (cxx_std_20) and
# a pkg-config client chooses itself (-std=c++20 or later).
include(CMakePackageConfigHelpers)
function(krs_install_package target description requires)
    set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
    install(TARGETS ${target} EXPORT ${target}Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    )
    install(EXPORT ${target}Targets
        NAMESPACE KRSCommonDialog::
        DESTINATION ${cmake_dir}
    )
    set(KRS_PACKAGE ${target})
    set(KRS_PACKAGE_REQUIRES ${requires})
    get_target_property(KRS_PACKAGE_TARGET ${target} EXPORT_NAME)
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
        ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
        INSTALL_DESTINATION ${cmake_dir}
    )
    write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
        VERSION ${PROJECT_VERSION}
        COMPATIBILITY SameMajorVersion
    )
    install(FILES
        ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
        DESTINATION ${cmake_dir}
    )
    file(RELATIVE_PATH to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
    set(KRS_PC_PREFIX "\${pcfiledir}/${to_prefix}")
    set(KRS_PC_DESCRIPTION "${description}")
    set(KRS_PC_REQUIRES "")
    if(requires)
        set(KRS_PC_REQUIRES "Requires: ${requires} = ${PROJECT_VERSION}\n")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/Package.pc.in
        ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
