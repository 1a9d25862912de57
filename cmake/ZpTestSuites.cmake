# Run by ctest before its tests (a test include file of a test binary's
# folder): registers the tests of one GoogleTest binary from its listing.
# ZP_SUITES_MODE says what one ctest test runs: "suite" registers one test per
# suite, named "<Suite>.*" and run as --gtest_filter=<Suite>.* (a sanitizer
# tree then starts one process per suite instead of one per test); "test" one
# per test, named "<Suite>.<Test>".
# Every test is labelled with the subsystem; those the release list names
# (ZP_SUITES_RELEASE_LIST: one "<Suite>" or "<Suite>.<Test>" a line, # starts
# a comment) are labelled "release" as well: the release tree runs them, the
# sanitizer tree runs the rest. A suite mode tree goes by whole suites.
# Inputs: ZP_SUITES_EXE, ZP_SUITES_DIR (working folder), ZP_SUITES_LABEL,
# ZP_SUITES_MODE, ZP_SUITES_RELEASE_LIST.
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

set(release_names)
if(EXISTS "${ZP_SUITES_RELEASE_LIST}")
  file(STRINGS "${ZP_SUITES_RELEASE_LIST}" release_lines)
  foreach(line IN LISTS release_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND release_names "${line}")
    endif()
  endforeach()
endif()

# Whether the release list names the entry.
function(zp_is_release entry out)
  list(FIND release_names "${entry}" at)
  if(at GREATER -1)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(zp_register_test name filter labels)
  add_test("${name}" "${ZP_SUITES_EXE}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${ZP_SUITES_DIR}" LABELS "${labels}")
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
    set(labels "${ZP_SUITES_LABEL}")
    zp_is_release("${suite}" suite_release)
    if(suite_release)
      list(APPEND labels release)
    endif()
    if(ZP_SUITES_MODE STREQUAL "suite")
      zp_register_test("${suite}.*" "${suite}.*" "${labels}")
    endif()
  # A test line: "  Test" or "  Test/0  # GetParam() = ...".
  elseif(suite AND ZP_SUITES_MODE STREQUAL "test" AND line MATCHES "^  ([^ #]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      set(labels "${ZP_SUITES_LABEL}")
      zp_is_release("${suite}.${test}" test_release)
      if(suite_release OR test_release)
        list(APPEND labels release)
      endif()
      zp_register_test("${suite}.${test}" "${suite}.${test}" "${labels}")
    endif()
  endif()
endforeach()
