include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS Engine EnginePlatform EXPORT EngineTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/engine DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY platform/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/engine-platform/platform
        FILES_MATCHING PATTERN "*.h")
install(TARGETS engine-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT EngineTargets NAMESPACE Engine:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Engine)
file(WRITE ${CMAKE_BINARY_DIR}/EngineConfig.cmake.in
     "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/EngineTargets.cmake\")\n")
configure_package_config_file(${CMAKE_BINARY_DIR}/EngineConfig.cmake.in ${CMAKE_BINARY_DIR}/EngineConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Engine)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/EngineConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/EngineConfig.cmake ${CMAKE_BINARY_DIR}/EngineConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Engine)

configure_file(cmake/engine.pc.in ${CMAKE_BINARY_DIR}/engine.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/engine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
