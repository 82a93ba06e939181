# The real-program test builds the game's assets with make, as the manifest test does: the two
# never run at the same time (the lock is shared with the other tests that build them).
set_tests_properties(game_program_program_test assets_manifest_test PROPERTIES
  RESOURCE_LOCK game-assets)
# `make run`'s script with a display: it builds the assets and runs the game in the built folder.
set_tests_properties(game_program_run_game_test PROPERTIES RESOURCE_LOCK game-assets TIMEOUT 600)
