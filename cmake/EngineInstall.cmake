# What `make install`, `cmake --install` (DESTDIR honoured) and the Debian
# packages ship. Every installed file finds the others relative to itself:
# run paths are $ORIGIN-relative, engine.pc and the CMake package compute
# their prefix from where they lie, and no file names the build folder.
#
# Components, one per Debian package:
#   runtime      libEngine.so.MAJOR and libEnginePlatform.so.MAJOR
#   development  headers, the dev links, engine.pc, the CMake package, the
#                README and the host guide
#   tools        qar, textool, fonttool, clientcheck, engine-demo and their manual pages
include(CMakePackageConfigHelpers)

# ---- The libraries' names and run paths ------------------------------------
# The SONAME carries the boundary's major version (engine/Version.h): a
# changed slot makes a library no older host loads. The platform library
# moves with the engine.
set_target_properties(Engine EnginePlatform PROPERTIES
                      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                      INSTALL_RPATH "$ORIGIN")
# A host that links Engine::Engine gets the platform library as well: it
# makes its window with it.
target_link_libraries(Engine INTERFACE EnginePlatform)

set(ENGINE_TOOLS qar textool fonttool clientcheck engine-demo)
file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(${ENGINE_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")

# ---- Manual pages, written from each tool's -h text -------------------------
set(man_summary_qar "work with .qar packages and key catalogues")
set(man_summary_textool "turn PNG pictures into .tex files and back")
set(man_summary_fonttool "build and check the engine's bitmap font files")
set(man_summary_clientcheck "check a client folder the way the engine reads it")
set(man_summary_engine-demo "a sample game-client host of the engine")
set(man_pages)
find_program(GZIP gzip REQUIRED)
foreach(tool IN LISTS ENGINE_TOOLS)
  set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
  # Leak checks of a sanitizer build have no say in a help text. Pages are
  # installed compressed, as man expects them.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DNAME=${tool} "-DSUMMARY=${man_summary_${tool}}"
            -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page} -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${tool} ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Manual page of ${tool}" VERBATIM)
  list(APPEND man_pages ${page}.gz)
endforeach()
add_custom_target(man-pages ALL DEPENDS ${man_pages})

# ---- Install rules -----------------------------------------------------------
install(TARGETS Engine EnginePlatform EXPORT EngineTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS ${ENGINE_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

install(DIRECTORY include/engine DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
        FILES_MATCHING PATTERN "*.h")
# The platform headers a host uses: its window (and the picture a headless one
# keeps), and the device types the graphics object hands out.
foreach(header win/Window.h d3d9/D3D9.h d3dx/D3DX9.h)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES platform/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/engine-platform/platform/${folder}
          COMPONENT development)
endforeach()

install(EXPORT EngineTargets NAMESPACE Engine:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Engine
        COMPONENT development)
configure_package_config_file(cmake/EngineConfig.cmake.in ${CMAKE_BINARY_DIR}/EngineConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Engine)
# A host built against 1.x runs with any later 1.y: slots are only appended.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/EngineConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/EngineConfig.cmake ${CMAKE_BINARY_DIR}/EngineConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Engine COMPONENT development)

# engine.pc finds the prefix from its own folder.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(cmake/engine.pc.in ${CMAKE_BINARY_DIR}/engine.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/engine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(FILES README.md docs/host-guide.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/engine COMPONENT development)

# ---- Uninstall -----------------------------------------------------------------
# Removes what the last install of this build folder put down (its manifest).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake)
