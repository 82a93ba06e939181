# The back office's code lives in a library its tests link too; main.cpp is only the commands.
pkg_check_modules(GBFLEET_PKG REQUIRED IMPORTED_TARGET sqlite3 libsodium cpp-httplib libpqxx)
file(GLOB gbfleet_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/gbfleet/lib/*.cpp)
add_library(gbfleetcore STATIC ${gbfleet_sources})
target_link_libraries(gbfleetcore PUBLIC gbgame PkgConfig::GBFLEET_PKG)
target_link_libraries(gbfleet PRIVATE gbfleetcore)
