# Debian binary packages, one per install component (`make deb`):
#   libengine1     the two libraries (the name follows the SONAME's major)
#   libengine-dev  headers, dev links, engine.pc, the CMake package, the docs
#   engine-tools   qar, textool, fonttool, clientcheck, engine-demo and their manual pages
# Each component's description gives its package's summary line and text.
# Dependencies on other packages are computed by dpkg-shlibdeps from the
# binaries; the packages' dependencies on each other come from the
# components' own.
set(ENGINE_PACKAGE_MAINTAINER "Engine maintainers <engine-maintainers@invalid>"
    CACHE STRING "Maintainer field of the Debian packages")

# The configuration goes under names of its own: under CPack's default name
# CMake would claim the target name "package", which the package subsystem
# has.
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/EngineDebConfig.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/EngineDebSourceConfig.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME engine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ENGINE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Packaged binaries carry no symbol tables; the build folder keeps them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The tools need the platform library of libengine1, which no installed
# package provides yet: dpkg-shlibdeps finds it in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# A shlibs file, so that packages built against libengine1 get their
# dependency on it computed too; with it the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libengine${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The loader's cache is refreshed through dpkg's ldconfig trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "presentation engine of a 2D game client - libraries
libEngine.so exports CreateInstance and ReleaseEngine; a host program reaches
sprite and tile graphics, .tex image libraries, GBK text, sound and music,
weather, configuration files and downloads through its interfaces.
libEnginePlatform.so holds the window, file, software Direct3D 9 and sound
services that the engine and its host share.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libengine-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "presentation engine of a 2D game client - development files
The host boundary headers (include/engine), the platform headers a host
makes its window with, engine.pc for pkg-config, the CMake package with the
imported target Engine::Engine, and the host guide.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME engine-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
# qar mount unmounts (and mounts, for users other than root) with fusermount3,
# which no library dependency brings.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS fuse3)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "presentation engine of a 2D game client - tools
qar works with .qar packages and key catalogues (and mounts a package as a
folder through FUSE), textool turns PNG pictures into .tex images and back,
fonttool builds the engine's bitmap font files, clientcheck checks a client
folder the way the engine reads it, and engine-demo is a sample host that
plays a scripted scene.")

include(CPack)
