# The real-program test and the asset manifest test both build the game's assets into the build
# folder: they must not do it at the same time.
set_tests_properties(game_program_program_test assets_manifest_test PROPERTIES
  RESOURCE_LOCK gb_run_assets)
