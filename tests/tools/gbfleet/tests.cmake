target_link_libraries(test_tools_gbfleet PRIVATE gbfleetcore)
# The end-to-end tests run the built tool and the game.
add_dependencies(test_tools_gbfleet gbfleet gravebeat gbrecords)
