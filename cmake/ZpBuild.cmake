# Shared build rules: warnings, sanitizers, subsystem libraries, test binaries.

set(ZP_WARNINGS -Wall -Wextra)
# In a unity batch every file is included by the batch's own source, so GCC
# takes a type of a file's anonymous namespace for one of a header and warns
# of every class that holds it; compiled one by one, the files give no such
# warning.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ZP_WARNINGS -Wno-subobject-linkage)
endif()

# Debug info of the build types that carry it: "full" (-g), or "lines" (line
# tables only: enough for sanitizer reports and backtraces, and much cheaper to
# compile and link; the CI run uses it).
set(ZP_DEBUG_INFO "full" CACHE STRING "Debug info: full or lines")
set_property(CACHE ZP_DEBUG_INFO PROPERTY STRINGS full lines)
if(ZP_DEBUG_INFO STREQUAL "lines")
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(_zp_lines -gline-tables-only)
  else()
    set(_zp_lines -g1)
  endif()
  foreach(lang C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1${_zp_lines}\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
elseif(NOT ZP_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "ZP_DEBUG_INFO must be full or lines, not ${ZP_DEBUG_INFO}")
endif()
set(ZP_SANITIZER_FLAGS)
if(ZP_SANITIZE)
  set(ZP_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${ZP_SANITIZER_FLAGS})
  add_link_options(${ZP_SANITIZER_FLAGS})
  # Programs at a fixed address: the sanitizers' tables of every global and
  # check hold millions of pointers, which a position-independent program has
  # the loader relocate at each start, a third of the start of a test process.
  add_link_options(-no-pie)
endif()
if(ZP_FUZZ)
  # Every object of a fuzz build carries the coverage instrumentation. With
  # ZP_SANITIZE as well (clang), one tree serves the unit tests and the fuzz
  # targets: both link the same sanitized, instrumented objects.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # One commit builds the same fuzz programs byte for byte, wherever and
  # whenever it is built: the build time the log's build line carries is a
  # fixed one here.
  add_compile_options(-Wno-builtin-macro-redefined "-D__DATE__=\"Jan  1 2000\"" "-D__TIME__=\"00:00:00\"")
  if(NOT ZP_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# zp_folder_sources(<out>): the sources of the current folder and of its
# subfolders, except those below a subfolder with a CMakeLists.txt of its own.
# The folder decides the library: a subfolder is part of the library above it
# until it says otherwise by having its own build file.
function(zp_folder_sources out)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  file(GLOB_RECURSE own_builds CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  set(result)
  foreach(src IN LISTS found)
    set(keep TRUE)
    foreach(build IN LISTS own_builds)
      get_filename_component(other ${build} DIRECTORY)
      string(FIND "${src}" "${other}/" at)
      if(at EQUAL 0)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND result ${src})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zp_subsystem(<name> [GLOB] [SOURCES <file>...] [DEPS <lib>...] [SYSTEM_LIBS <lib>...])
# One library per subsystem. Subsystems register classes, settings and blocks
# through static registrars, which a static archive would silently drop, so each
# is an OBJECT library and every program links the objects of the whole closure
# of its subsystems (zp_link_engine), each exactly once. GLOB takes the sources
# of the folder and of its subfolders that have no build file of their own
# (zp_folder_sources): a subsystem's parts can have folders of their own.
function(zp_subsystem name)
  cmake_parse_arguments(ARG "GLOB" "" "DEPS;SOURCES;SYSTEM_LIBS" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(ARG_GLOB)
    zp_folder_sources(globbed)
    list(APPEND srcs ${globbed})
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/Headers)
  target_compile_options(${name} PRIVATE ${ZP_WARNINGS})
  # Usage requirements only: objects of an OBJECT library never travel further.
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
  set_property(TARGET ${name} PROPERTY ZP_DEPS ${ARG_DEPS})
endfunction()

# The subsystem libraries reachable from the given ones, dependencies included.
function(zp_engine_closure out)
  set(result)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    if(NOT lib IN_LIST result)
      list(APPEND result ${lib})
      get_property(deps TARGET ${lib} PROPERTY ZP_DEPS)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zp_link_engine(<target> <lib>...): link the objects of the given subsystems and
# of everything they build on.
function(zp_link_engine target)
  set(libs ${ARGN})
  if(ZP_ENGINE_NEW)
    list(APPEND libs zp_heap_new)
  endif()
  zp_engine_closure(all ${libs})
  target_link_libraries(${target} PRIVATE ${all})
endfunction()

# zp_test(<subsystem> DEPS <lib>... [LINK <lib>...] [RUNS <program>...]): the
# files tests/<subsystem>/*.cpp become GoogleTest binaries, each test labelled
# with the subsystem name for `ctest -L`: the files tests/release_tests.txt
# names make tests_<subsystem>_release, whose tests are labelled "release" as
# well (the release tree runs them: they start the programs RUNS names, or draw
# whole pictures), the others tests_<subsystem> (the sanitizer tree runs them).
# Each tree builds only the binaries it runs (tests_release, tests_sanitized);
# tests_all builds both kinds. LINK names libraries both binaries link besides
# the engine's. Support code (files not named *_test.cpp) goes into both.
# ZP_TEST_PROCESS says what ctest runs in one process: "test" (each test on its
# own, `ctest -R Suite.Test` picks one) or "suite" (every test of a suite, ctest
# names it "Suite.*"): a sanitizer program takes about a second to start and
# end, which one process per test pays some two thousand times.
set(ZP_TEST_PROCESS "test" CACHE STRING "What one test process runs: test or suite")
set_property(CACHE ZP_TEST_PROCESS PROPERTY STRINGS test suite)
if(NOT ZP_TEST_PROCESS MATCHES "^(test|suite)$")
  message(FATAL_ERROR "ZP_TEST_PROCESS must be test or suite, not ${ZP_TEST_PROCESS}")
endif()
# zp_test_code_options(<target>): the tests' own code is built unoptimised in
# every tree and, in a fuzz tree, without the coverage counters. The
# sanitizers still check it, and the engine objects it calls keep their own
# options; a GoogleTest source then compiles in about a third of the time,
# and the tests are much of what a tree compiles. A test is never a fuzz
# target, so its coverage counters fed nothing.
function(zp_test_code_options target)
  target_compile_options(${target} PRIVATE -O0)
  if(ZP_SANITIZE AND ZP_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()
# The test files (relative to tests/) the release tree runs.
function(zp_release_test_files out)
  set(list_file ${PROJECT_SOURCE_DIR}/tests/release_tests.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(files)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND files "${line}")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# One GoogleTest binary of zp_test; release says whether the release tree runs it.
function(zp_test_binary target subsystem release srcs deps links)
  add_executable(${target} ${srcs})
  set_property(GLOBAL APPEND PROPERTY ZP_TEST_TARGETS ${target})
  if(release)
    set_property(GLOBAL APPEND PROPERTY ZP_RELEASE_TEST_TARGETS ${target})
  else()
    set_property(GLOBAL APPEND PROPERTY ZP_SANITIZED_TEST_TARGETS ${target})
  endif()
  target_compile_options(${target} PRIVATE ${ZP_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  zp_link_engine(${target} ${deps})
  target_link_libraries(${target} PRIVATE zp_testsupport GTest::gtest ${links})
  zp_test_code_options(${target})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
    "set(ZP_SUITES_EXE [==[$<TARGET_FILE:${target}>]==])
set(ZP_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(ZP_SUITES_LABEL ${subsystem})
set(ZP_SUITES_MODE ${ZP_TEST_PROCESS})
set(ZP_SUITES_RELEASE ${release})
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
include([==[${PROJECT_SOURCE_DIR}/cmake/ZpTestSuites.cmake]==])
cmake_policy(POP)
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

function(zp_test subsystem)
  cmake_parse_arguments(ARG "" "" "DEPS;LINK;RUNS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/*.cpp)
  zp_release_test_files(release_files)
  set(sanitized_srcs)
  set(release_srcs)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    # Support code (a file not named *_test.cpp) goes into both binaries.
    if(NOT rel MATCHES "_test\\.cpp$")
      list(APPEND release_srcs ${src})
      list(APPEND sanitized_srcs ${src})
    elseif(rel IN_LIST release_files)
      list(APPEND release_srcs ${src})
      set_property(GLOBAL APPEND PROPERTY ZP_RELEASE_TEST_FILES_FOUND ${rel})
    else()
      list(APPEND sanitized_srcs ${src})
    endif()
  endforeach()
  if(sanitized_srcs MATCHES "_test\\.cpp")
    zp_test_binary(tests_${subsystem} ${subsystem} FALSE "${sanitized_srcs}" "${ARG_DEPS}" "${ARG_LINK}")
  endif()
  if(release_srcs MATCHES "_test\\.cpp")
    zp_test_binary(tests_${subsystem}_release ${subsystem} TRUE "${release_srcs}" "${ARG_DEPS}" "${ARG_LINK}")
    # A sanitizer tree builds neither program: it does not run these tests.
    if(NOT ZP_SANITIZE)
      foreach(program IN LISTS ARG_RUNS)
        add_dependencies(tests_${subsystem}_release ${program})
      endforeach()
    endif()
  endif()
endfunction()
