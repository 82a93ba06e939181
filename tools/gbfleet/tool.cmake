# The back office's code lives in libraries its tests link too; main.cpp is only the commands.
# The server's side (storage, pages, HTTP) needs no engine code; the cabinet's agent reads the
# records with the engine's own readers.
pkg_check_modules(GBFLEET_PKG REQUIRED IMPORTED_TARGET sqlite3 libsodium cpp-httplib libpqxx)
set(gbfleet_lib ${CMAKE_SOURCE_DIR}/tools/gbfleet/lib)
add_library(gbfleetserver STATIC
  ${gbfleet_lib}/Html.cpp ${gbfleet_lib}/Secrets.cpp ${gbfleet_lib}/Server.cpp
  ${gbfleet_lib}/Snapshot.cpp ${gbfleet_lib}/SqlPostgres.cpp ${gbfleet_lib}/SqlSqlite.cpp
  ${gbfleet_lib}/Store.cpp)
target_include_directories(gbfleetserver PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(gbfleetserver PUBLIC PkgConfig::GBFLEET_PKG Threads::Threads)
add_library(gbfleetcore STATIC ${gbfleet_lib}/Agent.cpp ${gbfleet_lib}/Collect.cpp)
target_link_libraries(gbfleetcore PUBLIC gbfleetserver gbgame)
target_link_libraries(gbfleet PRIVATE gbfleetcore)

# The load figures (make fleet-bench), built with the benchmarks only.
if(GB_BENCH)
  add_executable(fleet_load ${CMAKE_SOURCE_DIR}/tools/gbfleet/bench/FleetLoad.cpp)
  target_link_libraries(fleet_load PRIVATE gbfleetserver)
endif()
