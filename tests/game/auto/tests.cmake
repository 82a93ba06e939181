# The whole-game tests build the game's assets with make, as the manifest and program tests do:
# none of them runs at the same time as another.
set_tests_properties(game_auto_autoplay_test PROPERTIES RESOURCE_LOCK game-assets TIMEOUT 1800)
# One game in real time through the X server's pointer (its own Xvfb).
set_tests_properties(game_auto_xinput_game_test PROPERTIES RESOURCE_LOCK game-assets TIMEOUT 600)
# Platform faults around whole games over protocols 1, 3 and 5.
set_tests_properties(game_auto_platform_faults_test PROPERTIES RESOURCE_LOCK game-assets TIMEOUT 1800)
# Real-time games in a real window replayed from their records (its own Xvfb), and the kept
# records of whole games replayed headless.
set_tests_properties(game_auto_real_replay_test PROPERTIES RESOURCE_LOCK game-assets TIMEOUT 900)
