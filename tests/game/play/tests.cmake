# The cash-out tests run a platform-sim peer.
add_dependencies(test_game_play platform-sim)
