# Project-wide compile settings and helpers.

set(OXU_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(OXU_WERROR)
  list(APPEND OXU_WARNINGS -Werror)
endif()
# -Wno-restrict turns off GCC's warning of overlapping copies (-Wrestrict) for GCC before 13: at
# -O3, GCC 12 gives it for a memcpy inside std::string's operator+ on a literal and a temporary
# string ("accessing 9223372036854775810 or more bytes"), a false report of its own headers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND OXU_WARNINGS -Wno-restrict)
endif()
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

# oxu_test_suite(<area> LIBS <lib>... [ON_DISPLAY]): one GoogleTest program from
# tests/<area>/*.cpp, each test registered with CTest under the label <area>.
#
# ON_DISPLAY: the suite's tests whose test suite is named ...Xvfb start a virtual X display of their
# own (the display fixture refuses a suite named otherwise). They take the CTest resource lock
# `oxu_xvfb`, so that ctest runs them one after another and none spends its time limit waiting for
# another's display (they also take a file lock of the build tree, tests/xvfb.lock).
#
# RENDERER: the suite's tests load the software renderer. Its driver is a dynamically loaded
# library whose thread-local blocks this compiler's leak checker may misjudge (it then crashes at
# exit after every test has passed): such tests run with the leak checker's interception of
# thread-local lookups off, whatever options the caller exported.
set(OXU_RENDERER_TEST_ENV "ASAN_OPTIONS=path_list_append:intercept_tls_get_addr=0")
function(oxu_test_suite area)
  cmake_parse_arguments(ARG "RENDERER;ON_DISPLAY" "" "LIBS" ${ARGN})
  set(extra)
  if(ARG_RENDERER)
    set(extra ENVIRONMENT_MODIFICATION "${OXU_RENDERER_TEST_ENV}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  set(target test_${area})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    OXU_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OXU_TESTDATA_DIR="${OXU_TESTDATA_DIR}")
  if(ARG_ON_DISPLAY)
    set(on_display "*Xvfb.*")
    gtest_discover_tests(${target}
      TEST_FILTER "-${on_display}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${area} TIMEOUT 300 ${extra})
    gtest_discover_tests(${target}
      TEST_FILTER "${on_display}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${area} TIMEOUT 300 RESOURCE_LOCK oxu_xvfb ${extra})
  else()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${area} TIMEOUT 300 ${extra})
  endif()
endfunction()

# oxu_fuzz_target(<name> LABEL <label> SOURCES <src>... SEEDS <src>... LIBS <lib>... INSTRUMENT <lib>...):
# the program <name>_seeds, which writes the target's seed corpus (`--write <folder>`) and runs
# the target over its seeds (a test with the label in regular builds), and with OXU_FUZZ (clang
# only) the libFuzzer program fuzz_<name>, with the INSTRUMENT libraries built for coverage.
# RENDERER as for oxu_test_suite.
function(oxu_fuzz_target name)
  cmake_parse_arguments(ARG "RENDERER" "LABEL" "SOURCES;SEEDS;LIBS;INSTRUMENT" ${ARGN})
  add_executable(${name}_seeds ${ARG_SOURCES} ${ARG_SEEDS} ${CMAKE_SOURCE_DIR}/fuzz/common/seed_main.cpp)
  target_include_directories(${name}_seeds PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name}_seeds PRIVATE ${ARG_LIBS})
  if(OXU_TESTS)
    add_test(NAME ${name}_seeds COMMAND ${name}_seeds)
    set_tests_properties(${name}_seeds PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
    if(ARG_RENDERER)
      set_tests_properties(${name}_seeds PROPERTIES ENVIRONMENT_MODIFICATION "${OXU_RENDERER_TEST_ENV}")
    endif()
  endif()
  if(OXU_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "OXU_FUZZ needs clang (libFuzzer)")
    endif()
    foreach(lib IN LISTS ARG_INSTRUMENT)
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()
