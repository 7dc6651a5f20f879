# velmora_library(<folder> [DEPS targets...])
# Builds src/<folder>/*.cpp into the static library velmora_<folder>. Headers are included
# as "<folder>/Name.h" from src/.
function(velmora_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(velmora_${folder} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(velmora_${folder} INTERFACE)  # a folder of headers only
    set(scope INTERFACE)
  endif()
  target_include_directories(velmora_${folder} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velmora_${folder} ${scope} ${ARG_DEPS})
endfunction()

# velmora_tests(<name> [LABELS labels...] [DEPS targets...])
# Builds every *.cpp of the calling tests/ folder into one GoogleTest program and registers
# its cases with ctest. Test data lives beside the sources; VELMORA_TEST_DATA points there.
# Every program links the shared test support (tests/support, included as "support/...").
function(velmora_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} velmora_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELMORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_BINARY="$<TARGET_FILE:velmora>")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  # The system temp folder of every test is one in the build tree, so that whatever a test leaves
  # behind (a death test's child exits without tearing down) stays out of /tmp.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/test-scratch)
  include(GoogleTest)
  gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "TMPDIR=${PROJECT_BINARY_DIR}/test-scratch"
                       DISCOVERY_TIMEOUT 60)
endfunction()

# velmora_bench(<name> <source> [DEPS targets...])
# A benchmark program in bench/<folder>/ is named bench_<folder>, as the README promises.
function(velmora_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT name STREQUAL "bench_${folder}")
    message(FATAL_ERROR "the benchmark program of bench/${folder} must be named bench_${folder}, not ${name}")
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
