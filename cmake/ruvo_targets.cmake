# Helpers that give every library, test and benchmark the same flags and habits.

# g++ 12 takes Asio's coroutine frames, freed by their own sized operator delete, for a mismatched
# new/delete pair; whether it says so depends on inlining, so it comes and goes with unrelated edits.
set(RUVO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers
    -Wno-mismatched-new-delete)
if(RUVO_WERROR)
  list(APPEND RUVO_WARNINGS -Werror)
endif()

# __FILE__ names files relative to the source folder: texts read the same from any clone, and
# ccache gives a fresh clone the objects of an earlier build (GoogleTest's assertions carry it).
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

# g++ collects its garbage from a heap of 128 MB on; a file of this code base then collects
# several times for little. Collecting from 512 MB on saves about 4 % of the compile time for
# about 15 % more memory per compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-heapsize=524288)
endif()

# Two precompiled headers serve the whole build, each compiled once: one for the launcher's own
# code and one for tests (the same headers plus GoogleTest, built with the tests' flags). They
# hold only what most files include; a header that few files need stays out, since every
# translation unit maps the whole precompiled file.
set(RUVO_PCH_HEADERS
    <expected> <filesystem> <string> <string_view> <vector> <map> <optional> <memory>
    <fmt/format.h> <nlohmann/json.hpp>)
set(RUVO_TEST_PCH_HEADERS ${RUVO_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# Tests and benchmarks compile with less than the launcher: the code under test lives in the
# libraries and keeps the build type's flags. Tests keep line tables for backtraces; benchmarks
# stay optimised (they time header-only peers compiled in their own files) without debug data.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(RUVO_TEST_FLAGS)
  set(RUVO_BENCH_FLAGS)
else()
  set(RUVO_TEST_FLAGS -Og -g1 -Wno-maybe-uninitialized)
  set(RUVO_BENCH_FLAGS -g0)
endif()

# Unity batches: the files of one target are compiled a few at a time as one translation
# unit. File-local names must therefore be unique within a target. A batch stays small so
# that touching one file rebuilds little.
option(RUVO_UNITY_BUILD "Compile each target in unity batches" ON)
set(RUVO_UNITY_BATCH 8 CACHE STRING "Files per unity batch of a library")
set(RUVO_TEST_UNITY_BATCH 12 CACHE STRING "Files per unity batch of a test executable")

function(ruvo_unity target batch)
  if(RUVO_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# Coroutine files share batches like any other. g++ 12 takes a coroutine frame that holds a
# lambda or a file-local type, in any file but the main one, for a header type with a member of no
# linkage (-Wsubobject-linkage); the warning stays on (an error under RUVO_WERROR), so a file whose
# frames hold such a value fails its batch at once, naming the coroutine. Such a file is named
# ALONE in its folder's list; a frame of named types only compiles the same in a batch.
# Files named ALONE (relative to the folder) are compiled by themselves: each costs as much as
# a whole batch, so touching a neighbour should not rebuild them, nor they their neighbours.
function(ruvo_compile_alone folder)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${folder}/${file})
      message(FATAL_ERROR "ALONE names a file that does not exist: ${folder}/${file}")
    endif()
    set_source_files_properties(${folder}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# The owners of the shared precompiled headers: object libraries of one empty file each.
set(pch_anchor "${CMAKE_BINARY_DIR}/ruvo_pch_anchor.cpp")
file(CONFIGURE OUTPUT "${pch_anchor}" CONTENT "// Anchors the shared precompiled header.\n")
add_library(ruvo_pch OBJECT "${pch_anchor}")
target_link_libraries(ruvo_pch PRIVATE fmt::fmt nlohmann_json::nlohmann_json)
target_compile_options(ruvo_pch PRIVATE ${RUVO_WARNINGS})
target_precompile_headers(ruvo_pch PRIVATE ${RUVO_PCH_HEADERS})
if(RUVO_BUILD_TESTS)
  add_library(ruvo_test_pch OBJECT "${pch_anchor}")
  target_link_libraries(ruvo_test_pch PRIVATE fmt::fmt nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
  target_compile_options(ruvo_test_pch PRIVATE ${RUVO_WARNINGS} ${RUVO_TEST_FLAGS})
  target_precompile_headers(ruvo_test_pch PRIVATE ${RUVO_TEST_PCH_HEADERS})
endif()

# The launcher's own code: libraries, the executable, tools.
function(ruvo_target_defaults target)
  target_compile_options(${target} PRIVATE ${RUVO_WARNINGS})
  target_precompile_headers(${target} REUSE_FROM ruvo_pch)
  ruvo_unity(${target} ${RUVO_UNITY_BATCH})
endfunction()

# Test executables and the test fixtures' library.
function(ruvo_test_target_defaults target)
  target_compile_options(${target} PRIVATE ${RUVO_WARNINGS} ${RUVO_TEST_FLAGS})
  target_precompile_headers(${target} REUSE_FROM ruvo_test_pch)
  ruvo_unity(${target} ${RUVO_TEST_UNITY_BATCH})
endfunction()

# Benchmarks: the launcher's optimisation, no debug data.
function(ruvo_bench_target_defaults target)
  target_compile_options(${target} PRIVATE ${RUVO_WARNINGS} ${RUVO_BENCH_FLAGS})
  target_precompile_headers(${target} REUSE_FROM ruvo_pch)
  ruvo_unity(${target} ${RUVO_UNITY_BATCH})
endfunction()

# Drops from the list named `sources_var` the files of sub-folders that have a CMakeLists.txt of
# their own: those are targets of their own (a library's layer, a test executable of its own).
function(ruvo_without_sub_folder_targets sources_var)
  set(sources ${${sources_var}})
  file(GLOB_RECURSE sub_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file IN LISTS sub_lists)
    get_filename_component(sub_dir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${sub_dir}/")
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

# Each library's folder and the libraries it links, for the include check (cmake/include_layers.cmake).
function(ruvo_record_layer name deps)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  list(FILTER deps INCLUDE REGEX "^ruvo_")
  list(TRANSFORM deps REPLACE "^ruvo_" "")
  list(JOIN deps "," deps)
  set_property(GLOBAL APPEND PROPERTY RUVO_LAYERS "${name}\t${folder}\t${deps}")
endfunction()

# ruvo_library(<folder name> [DEPS ...] [ALONE <file> ...]): one static library per src/ folder,
# holding every .cpp below that folder except those of sub-folders that are libraries of their
# own. The library's public headers are included as "<folder>/<file>.hpp".
function(ruvo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;ALONE" ${ARGN})
  ruvo_record_layer(${name} "${ARG_DEPS}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  ruvo_without_sub_folder_targets(sources)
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
  ruvo_compile_alone(${CMAKE_CURRENT_SOURCE_DIR} ${ARG_ALONE})
endfunction()

# ruvo_tests(<folder name> [DEPS ...] [ALONE <file> ...] [TEST_PROPERTIES <name> <value> ...]
#            [FIRST <Suite.Case> ...]): one GoogleTest executable per tests/ folder (but for
# sub-folders with a CMakeLists.txt of their own), labelled with the folder's name so that
# `ctest -L <name>` runs one subsystem's tests alone. TEST_PROPERTIES are given to each of its
# test cases. FIRST names cases that wait out real time limits of a minute or so:
# CTest starts them before the others, since a run without cost data of its own (a fresh clone)
# starts cases in the order of their folders and one started near the end holds the run open alone.
function(ruvo_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;ALONE;TEST_PROPERTIES;FIRST" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  ruvo_without_sub_folder_targets(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} ruvo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  ruvo_test_target_defaults(${name}_tests)
  ruvo_compile_alone(${CMAKE_CURRENT_SOURCE_DIR} ${ARG_ALONE})
  include(GoogleTest)
  gtest_discover_tests(${name}_tests
      PROPERTIES LABELS ${name} ${ARG_TEST_PROPERTIES}
      DISCOVERY_TIMEOUT 120
      DISCOVERY_MODE PRE_TEST)
  if(ARG_FIRST)
    ruvo_tests_first(${name} "${sources}" ${ARG_FIRST})
  endif()
endfunction()

# The cases are known only when CTest discovers them, so their COST is set by a file that CTest
# includes after the discovery's own (both are the folder's TEST_INCLUDE_FILES, in this order).
# CTest ignores a property of a case that does not exist, so a renamed case fails the configure.
function(ruvo_tests_first name sources)
  foreach(case IN LISTS ARGN)
    string(REPLACE "." ";" parts "${case}")
    list(GET parts 0 suite)
    list(GET parts 1 test)
    set(found FALSE)
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" defined REGEX "^TEST(_F)?\\(${suite}, ${test}\\)")
      if(defined)
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "FIRST names a test case that does not exist: ${case}")
    endif()
  endforeach()
  set(costs "${CMAKE_CURRENT_BINARY_DIR}/${name}_first_tests.cmake")
  file(CONFIGURE OUTPUT "${costs}" CONTENT "set_tests_properties(${ARGN} PROPERTIES COST 1000)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${costs}")
endfunction()

# ruvo_benchmark(<name> <sources...> DEPS ...): a Google Benchmark executable under bench/.
function(ruvo_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  ruvo_bench_target_defaults(bench_${name})
endfunction()

# CI never runs the benchmarks; it only has to see that they still compile. With
# RUVO_BENCH_CHECK=syntax each benchmark's sources compile with -fsyntax-only (no code is made,
# nothing linked: about 40 % of building them) and the executables stay defined outside `all`.
# A check leaves no object behind, so it runs again with every build: for one-shot builds.
set(RUVO_BENCH_CHECK build CACHE STRING "Benchmarks: build them (build) or only check that they compile (syntax)")
set_property(CACHE RUVO_BENCH_CHECK PROPERTY STRINGS build syntax)
if(NOT RUVO_BENCH_CHECK MATCHES "^(build|syntax)$")
  message(FATAL_ERROR "RUVO_BENCH_CHECK is build or syntax, not ${RUVO_BENCH_CHECK}")
endif()

# Called at the end of bench/: turns every executable of the folder into its syntax check.
function(ruvo_bench_syntax_checks)
  if(NOT RUVO_BENCH_CHECK STREQUAL "syntax")
    return()
  endif()
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    add_library(${target}_syntax OBJECT ${sources})
    foreach(property LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      get_target_property(value ${target} ${property})
      if(value)
        set_property(TARGET ${target}_syntax PROPERTY ${property} "${value}")
      endif()
    endforeach()
    target_compile_options(${target}_syntax PRIVATE -fsyntax-only)
    target_precompile_headers(${target}_syntax REUSE_FROM ruvo_pch)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endforeach()
endfunction()
