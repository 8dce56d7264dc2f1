# Helpers that give every library, test and benchmark the same flags and habits.

set(RUVO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(RUVO_WERROR)
  list(APPEND RUVO_WARNINGS -Werror)
endif()

# Heavy third-party headers that nearly every file of a target includes.
set(RUVO_PCH_HEADERS
    <expected> <filesystem> <string> <string_view> <vector> <map> <optional> <memory>
    <fmt/format.h> <nlohmann/json.hpp>)

function(ruvo_target_defaults target)
  target_compile_options(${target} PRIVATE ${RUVO_WARNINGS})
  target_precompile_headers(${target} PRIVATE ${RUVO_PCH_HEADERS})
endfunction()

# ruvo_library(<folder name> [DEPS ...]): one static library per src/ folder, holding every
# .cpp below that folder except those of sub-folders that are libraries of their own. The library's public headers are included as "<folder>/<file>.hpp".
function(ruvo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A sub-folder with a CMakeLists.txt of its own is a library of its own (a layer).
  file(GLOB_RECURSE layer_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file IN LISTS layer_lists)
    get_filename_component(layer_dir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${layer_dir}/")
  endforeach()
  if(NOT sources)
    # A folder with headers only so far.
    add_library(ruvo_${name} INTERFACE)
    target_include_directories(ruvo_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ruvo_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(ruvo_${name} STATIC ${sources})
  target_include_directories(ruvo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ruvo_${name} PUBLIC ${ARG_DEPS})
  ruvo_target_defaults(ruvo_${name})
endfunction()

# ruvo_tests(<folder name> [DEPS ...]): one GoogleTest executable per tests/ folder, labelled
# with the folder's name so that `ctest -L <name>` runs one subsystem's tests alone.
function(ruvo_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} ruvo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  ruvo_target_defaults(${name}_tests)
  include(GoogleTest)
  gtest_discover_tests(${name}_tests
      PROPERTIES LABELS ${name}
      DISCOVERY_TIMEOUT 120
      DISCOVERY_MODE PRE_TEST)
endfunction()

# ruvo_benchmark(<name> <sources...> DEPS ...): a Google Benchmark executable under bench/.
function(ruvo_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  ruvo_target_defaults(bench_${name})
endfunction()
