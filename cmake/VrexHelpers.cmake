# vrex_library(<name> SOURCES ... [DEPS ...]): one static library per subsystem folder.
function(vrex_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# vrex_test(<name> SOURCES ... [DEPS ...] [PROCESS]): a GoogleTest binary registered with ctest.
# PROCESS (implied by a name ending in _process_test): its tests run the client executable.
function(vrex_test name)
  if(NOT VREX_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "PROCESS" "" "SOURCES;DEPS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    # The cross-built (Windows) tests run whole under the emulator (wine): one start per program
    # rather than one per test. Those needing the Linux-only test support or the fake service
    # are defined but not built.
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
    if(vrex_test_support IN_LIST A_DEPS OR vrex_fake_front_fixture IN_LIST A_DEPS)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      return()
    endif()
    # VREX_CROSS_TEST_FILTER_<name>: a GoogleTest filter for cases that can't pass there.
    if(DEFINED VREX_CROSS_TEST_FILTER_${name})
      add_test(NAME ${name} COMMAND ${name} --gtest_filter=${VREX_CROSS_TEST_FILTER_${name}})
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "VREX_BUILD_DIR=${CMAKE_BINARY_DIR};VREX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  include(GoogleTest)
  set(env "VREX_BUILD_DIR=${CMAKE_BINARY_DIR};VREX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # Tests that run the client as a process carry the label "process" (ctest -L process), so they
  # can also run against another client executable (VREX_TEST_CLIENT). LABELS comes first: the
  # discovery script splits the ENVIRONMENT list into separate words.
  if(A_PROCESS OR name MATCHES "_process_test$")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS process ENVIRONMENT "${env}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()
