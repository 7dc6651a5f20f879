# velmora_export(<target> [FOLDERS folders...] [HEADERS headers...] [EXCLUDE headers...])
# Makes the target's include path hold only its own headers: those of each folder of src/ (not
# of its subfolders) and the single headers named, less the excluded ones, each linked as
# <binary>/include/<target>/<folder>/<Name>.h -> src/<folder>/<Name>.h. So "net/X.h" is found
# only by the code of velmora_net and of the targets that link it.
function(velmora_export target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;HEADERS;EXCLUDE" ${ARGN})
  set(src ${PROJECT_SOURCE_DIR}/src)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(headers ${ARG_HEADERS})
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS RELATIVE ${src} ${src}/${folder}/*.h)
    list(APPEND headers ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM headers ${ARG_EXCLUDE})
  endif()
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS headers)
    get_filename_component(dir ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${src}/${header} ${root}/${header} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# velmora_library(<folder> [DEPS targets...])
# Builds src/<folder>/*.cpp (and its subfolders') into the static library velmora_<folder>,
# which exports the headers of the folder and its subfolders, included as "<folder>/Name.h".
function(velmora_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(velmora_${folder} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(velmora_${folder} INTERFACE)  # a folder of headers only
    set(scope INTERFACE)
  endif()
  file(GLOB_RECURSE subfolders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(folders ${folder})
  foreach(sub IN LISTS subfolders)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${sub})
      list(APPEND folders ${sub})
    endif()
  endforeach()
  velmora_export(velmora_${folder} FOLDERS ${folders})
  target_link_libraries(velmora_${folder} ${scope} ${ARG_DEPS})
endfunction()

# velmora_tests(<name> [LABELS labels...] [DEPS targets...] [LOCK resource])
# Builds every *.cpp of the calling tests/ folder into one GoogleTest program and registers
# its cases with ctest. Test data lives beside the sources; VELMORA_TEST_DATA points there.
# LOCK names a resource that the cases hold one at a time (ctest's RESOURCE_LOCK).
# Every program links the shared test support (tests/support, included as "support/...").
function(velmora_tests name)
  cmake_parse_arguments(ARG "" "LOCK" "DEPS;LABELS" ${ARGN})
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
  set(lock)
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "TMPDIR=${PROJECT_BINARY_DIR}/test-scratch"
                       ${lock} DISCOVERY_TIMEOUT 60)
endfunction()

# velmora_bench(<name> <source> [DEPS targets...])
# A benchmark program in bench/<folder>/ is named bench_<folder>, as docs/commands.md promises.
function(velmora_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT name STREQUAL "bench_${folder}")
    message(FATAL_ERROR "the benchmark program of bench/${folder} must be named bench_${folder}, not ${name}")
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
