# Run by ctest before its tests (a test include file of a test binary's
# folder): registers one test per GoogleTest suite of the binary, named
# "<Suite>.*" and run as --gtest_filter=<Suite>.*, so a sanitizer tree starts
# one process per suite instead of one per test. Inputs: ZP_SUITES_EXE,
# ZP_SUITES_DIR (working folder), ZP_SUITES_LABEL.
if(NOT EXISTS "${ZP_SUITES_EXE}")
  add_test("${ZP_SUITES_EXE}_NOT_BUILT" "${ZP_SUITES_EXE}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${ZP_SUITES_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${ZP_SUITES_DIR}" TIMEOUT 60
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ZP_SUITES_EXE} --gtest_list_tests failed (${status}):\n${listing}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite line: "Suite." or "Prefix/Suite/0.  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_")
      add_test("${suite}.*" "${ZP_SUITES_EXE}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}.*" PROPERTIES
        WORKING_DIRECTORY "${ZP_SUITES_DIR}" LABELS "${ZP_SUITES_LABEL}")
    endif()
  endif()
endforeach()
