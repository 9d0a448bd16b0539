# vrex_library(<name> SOURCES ... [DEPS ...]): one static library per subsystem folder.
function(vrex_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# vrex_test(<name> SOURCES ... [DEPS ...]): a GoogleTest binary registered with ctest.
function(vrex_test name)
  if(NOT VREX_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VREX_BUILD_DIR=${CMAKE_BINARY_DIR};VREX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
