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
