# tv_module(NAME folder DEPS ...) builds one source folder into a library.
# Sources are the folder's *.cpp files (recursively) except *_test.cpp; the *_test.cpp files of the
# folder become one GoogleTest executable, <name>_tests, registered with CTest.
function(tv_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(tests ${all_sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    tv_unity_batches(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC tv_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE tv_options ${ARG_DEPS})
  endif()
  if(TV_BUILD_TESTS AND tests)
    tv_unit_tests(${name} SOURCES ${tests} DEPS ${ARG_TEST_DEPS})
  endif()
endfunction()

# tv_unity_batches(TARGET) compiles the target's files in unity batches of eight: headers shared by
# the files (the standard library's, GoogleTest's, nlohmann/json's) are then parsed and their
# templates compiled once per batch instead of once per file, which about halves the build. A name at
# file scope, an anonymous namespace's included, must therefore be unique in its module.
# -DTV_UNITY_BUILD=OFF compiles the files one by one.
function(tv_unity_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${TV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# tv_unit_tests(NAME SOURCES ... DEPS ...) makes <name>_tests, the GoogleTest executable of library
# NAME, registered with CTest under the label "unit" and built by the target tv_unit_tests.
function(tv_unit_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${name} tv_test_support ${ARG_DEPS} GTest::gmock_main)
  tv_unity_batches(${name}_tests)
  add_dependencies(tv_unit_tests ${name}_tests)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES LABELS unit ENVIRONMENT "TV_SOURCE_DIR=${PROJECT_SOURCE_DIR};TV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
