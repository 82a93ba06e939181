# Fake platform libraries for the platform link tests: the vendor's library (complete and with a
# function missing) and the shell adapter. The test program gets their paths by definition.
set(GB_PLATFORM_FAKES ${CMAKE_CURRENT_LIST_DIR}/fakes)
add_library(fake_wgpcomm SHARED ${GB_PLATFORM_FAKES}/FakeVendorLibrary.cpp)
set_target_properties(fake_wgpcomm PROPERTIES OUTPUT_NAME wgpcomm
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/fakes)
add_library(fake_wgpcomm_partial SHARED ${GB_PLATFORM_FAKES}/FakeVendorLibrary.cpp)
target_compile_definitions(fake_wgpcomm_partial PRIVATE FAKE_VENDOR_PARTIAL)
set_target_properties(fake_wgpcomm_partial PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/fakes)
add_library(fake_clientshell SHARED ${GB_PLATFORM_FAKES}/FakeShellAdapter.cpp)
set_target_properties(fake_clientshell PROPERTIES OUTPUT_NAME clientshell
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/fakes)

add_dependencies(test_engine_services_platform
  fake_wgpcomm fake_wgpcomm_partial fake_clientshell platform-sim gbplatform)
target_compile_definitions(test_engine_services_platform PRIVATE
  GB_FAKE_VENDOR_LIBRARY="$<TARGET_FILE:fake_wgpcomm>"
  GB_FAKE_VENDOR_PARTIAL_LIBRARY="$<TARGET_FILE:fake_wgpcomm_partial>"
  GB_FAKE_SHELL_LIBRARY="$<TARGET_FILE:fake_clientshell>")
