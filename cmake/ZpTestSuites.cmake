# Run by ctest before its tests (a test include file of a test binary's
# folder): registers the tests of one GoogleTest binary from its listing.
# ZP_SUITES_MODE says what one ctest test runs: "suite" registers one test per
# suite, named "<Suite>.*" and run as --gtest_filter=<Suite>.* (a sanitizer
# tree then starts one process per suite instead of one per test); "test" one
# per test, named "<Suite>.<Test>".
# Every test is labelled with the subsystem, and a test of a binary the
# release tree runs (ZP_SUITES_RELEASE) with "release" as well: ctest -L
# release picks the release tree's tests, -LE release the sanitizer tree's.
# Inputs: ZP_SUITES_EXE, ZP_SUITES_DIR (working folder), ZP_SUITES_LABEL,
# ZP_SUITES_MODE, ZP_SUITES_RELEASE.
set(labels "${ZP_SUITES_LABEL}")
if(ZP_SUITES_RELEASE)
  list(APPEND labels release)
endif()
# A binary the tree did not build is one failing test with the binary's
# labels: the tree that runs its tests says so, the other passes it by.
if(NOT EXISTS "${ZP_SUITES_EXE}")
  add_test("${ZP_SUITES_EXE}_NOT_BUILT" "${ZP_SUITES_EXE}_NOT_BUILT")
  set_tests_properties("${ZP_SUITES_EXE}_NOT_BUILT" PROPERTIES LABELS "${labels}")
  return()
endif()
execute_process(COMMAND "${ZP_SUITES_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${ZP_SUITES_DIR}" TIMEOUT 60
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ZP_SUITES_EXE} --gtest_list_tests failed (${status}):\n${listing}")
endif()

function(zp_register_test name filter labels)
  add_test("${name}" "${ZP_SUITES_EXE}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${ZP_SUITES_DIR}" LABELS "${labels}")
  # Three networked games that play several rounds on a local lobby server;
  # two that play a round under a hostile peer's attack.
  if(name MATCHES "^ZptoolNet(Play|Return|Hostile)\\.")
    set_tests_properties("${name}" PROPERTIES TIMEOUT 900)
  endif()
endfunction()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite)
foreach(line IN LISTS lines)
  # A suite line: "Suite." or "Prefix/Suite/0.  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      set(suite)
      continue()
    endif()
    if(ZP_SUITES_MODE STREQUAL "suite")
      zp_register_test("${suite}.*" "${suite}.*" "${labels}")
    endif()
  # A test line: "  Test" or "  Test/0  # GetParam() = ...".
  elseif(suite AND ZP_SUITES_MODE STREQUAL "test" AND line MATCHES "^  ([^ #]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      zp_register_test("${suite}.${test}" "${suite}.${test}" "${labels}")
    endif()
  endif()
endforeach()
