# The tests run the built tools.
add_dependencies(test_tools_files dpkpack questiondb buildconfig gbrecords gravebeat)
