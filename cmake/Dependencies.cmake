# Third-party libraries, all from Debian packages (see scripts/deps.sh).
# gb_deps carries them to the engine's platform layers, which link it PRIVATE (see the top
# CMakeLists.txt); tools and tests that use a library directly link gb_deps themselves.
pkg_check_modules(GB_PKG REQUIRED IMPORTED_TARGET
  ode minizip libmpeg2 libmpeg2convert libavformat libavcodec libswscale libswresample libavutil
  openal libmpg123 cairo cairo-ft freetype2 fontconfig libcrypto zlib libjpeg)

find_library(IRRLICHT_LIBRARY NAMES Irrlicht REQUIRED)
find_path(IRRLICHT_INCLUDE_DIR irrlicht.h PATH_SUFFIXES irrlicht REQUIRED)

add_library(gb_deps INTERFACE)
# Irrlicht's headers are not warning-clean: include them as system headers.
target_include_directories(gb_deps SYSTEM INTERFACE ${IRRLICHT_INCLUDE_DIR})
target_link_libraries(gb_deps INTERFACE PkgConfig::GB_PKG ${IRRLICHT_LIBRARY})
