# The scene tests that use the shipped assets build them with make, as the manifest test does:
# the two never run at the same time.
set_tests_properties(game_flow_scene_assets_test assets_manifest_test PROPERTIES RESOURCE_LOCK game-assets)
# It runs every test on the built archives of two test programs: several minutes under the
# sanitizers on a loaded machine.
set_tests_properties(game_flow_scene_assets_test PROPERTIES TIMEOUT 1200)

# The front end's cabinet test runs platform-sim.
add_dependencies(test_game_flow platform-sim)
# The window test builds the game's assets with make too.
set_tests_properties(game_flow_frontend_window_test assets_manifest_test PROPERTIES
  RESOURCE_LOCK game-assets)
