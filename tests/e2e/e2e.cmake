# End-to-end tests: a GoogleTest driver runs the tova binary once per
# transcript in transcripts/ (see README.md in this folder); processes_test
# runs it beside other runs, under signals and with output that fails.
file(GLOB TOVA_E2E_TRANSCRIPTS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/transcripts/*.tova ${CMAKE_CURRENT_LIST_DIR}/transcripts/*.txt)

add_executable(tova_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/driver.cpp ${CMAKE_CURRENT_LIST_DIR}/processes_test.cpp)
target_link_libraries(tova_e2e_tests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(tova_e2e_tests PRIVATE
  TOVA_BINARY="$<TARGET_FILE:tova>"
  TOVA_E2E_TRANSCRIPT_DIR="${CMAKE_CURRENT_LIST_DIR}/transcripts"
  TOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(tova_e2e_tests tova)

# The test list comes from the transcript folder; rebuilding the driver when a
# transcript is added or changed makes CTest discover the tests again.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/driver.cpp PROPERTIES
  OBJECT_DEPENDS "${TOVA_E2E_TRANSCRIPTS}")

gtest_discover_tests(tova_e2e_tests
  DISCOVERY_MODE PRE_TEST
  TEST_PREFIX "e2e."
  NO_PRETTY_VALUES
  PROPERTIES TIMEOUT 600)

# Recursion under a small limit on the address space (ulimit -v), in a shell.
add_test(NAME e2e.AddressSpaceLimit
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/address_space_test.sh $<TARGET_FILE:tova> ${TOVA_SANITIZE})
set_tests_properties(e2e.AddressSpaceLimit PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
