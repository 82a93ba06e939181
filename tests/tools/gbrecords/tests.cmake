# The tool's test runs the built tool.
add_dependencies(test_tools_gbrecords gbrecords)
