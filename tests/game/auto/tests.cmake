# The whole-game test builds the game's assets with make, as the manifest and program tests do:
# none of them runs at the same time as another.
set_tests_properties(game_auto_autoplay_test PROPERTIES RESOURCE_LOCK game-assets TIMEOUT 1800)
