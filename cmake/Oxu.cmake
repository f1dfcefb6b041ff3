# Project-wide compile settings and helpers.

set(OXU_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${OXU_WARNINGS}>")
# Calls inside a shared library go straight to its own functions, not through its PLT.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-semantic-interposition)
endif()

if(OXU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Libraries and programs find their siblings in ../lib of their own folder, in the build tree
# and once installed.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")

# oxu_library(<name> <dir>...): a shared library from every .cpp/.c file of the listed folders.
function(oxu_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# Real files from outside the project that the tests read (with their origin and licence in
# tests/data/modflow/README.md).
set(OXU_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")

# oxu_test_suite(<area> LIBS <lib>...): one GoogleTest program from tests/<area>/*.cpp, each test
# registered with CTest under the label <area>.
function(oxu_test_suite area)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  set(target test_${area})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    OXU_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OXU_TESTDATA_DIR="${OXU_TESTDATA_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${area} TIMEOUT 300)
endfunction()
