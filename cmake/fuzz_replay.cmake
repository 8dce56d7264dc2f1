# The fuzz targets' replay in the normal build: every target of fuzz/ linked with a plain main
# (fuzz/replay_driver.cpp) and the libraries as built here, run by CTest over its seeds and its
# known crash inputs (label fuzz). A broken property aborts the run as under libFuzzer; under
# scripts/sanitize the same cases replay with AddressSanitizer and UndefinedBehaviorSanitizer.
# libFuzzer itself stays with scripts/fuzz.
set(fuzz_dir "${PROJECT_SOURCE_DIR}/fuzz")
set(fuzz_seeds "${CMAKE_BINARY_DIR}/fuzz-seeds")

# The driver needs none of the libraries' headers, so neither their macros nor the shared
# precompiled header.
add_library(ruvo_fuzz_replay_driver OBJECT "${fuzz_dir}/replay_driver.cpp")
target_compile_options(ruvo_fuzz_replay_driver PRIVATE ${RUVO_WARNINGS})

add_test(NAME fuzz_seeds COMMAND ${CMAKE_COMMAND} -E env RUVO_SHARED_FIXTURES=${RUVO_SHARED_FIXTURES}
    "${PROJECT_SOURCE_DIR}/scripts/fuzz-seeds" "${fuzz_seeds}")
set_tests_properties(fuzz_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds LABELS fuzz)

# libFuzzer's header-only input splitter comes with clang's runtime package (scripts/install-deps).
# It is copied to a folder of its own: clang's include folder holds clang's own <stddef.h>.
find_file(RUVO_FUZZED_DATA_PROVIDER_HEADER FuzzedDataProvider.h
    PATHS /usr/lib/llvm-19/lib/clang/19/include/fuzzer REQUIRED NO_DEFAULT_PATH)
set(fuzz_include "${CMAKE_BINARY_DIR}/fuzz-include")
file(COPY "${RUVO_FUZZED_DATA_PROVIDER_HEADER}" DESTINATION "${fuzz_include}/fuzzer")

# ruvo_fuzz_replay(<target> <library> ... [EXPECT_BROKEN <property>]): fuzz/<target>.cpp
# replayed, linked with the libraries. With EXPECT_BROKEN the replay passes only when it stops on
# that broken property: CTest counts an abort as a failure whatever the output says, so a shell
# runs the replay and tells its status.
function(ruvo_fuzz_replay name)
  cmake_parse_arguments(ARG "" "EXPECT_BROKEN" "" ${ARGN})
  add_executable(fuzz_replay_${name} "${fuzz_dir}/${name}.cpp")
  target_include_directories(fuzz_replay_${name} PRIVATE "${fuzz_dir}")
  target_include_directories(fuzz_replay_${name} SYSTEM PRIVATE "${fuzz_include}")
  target_link_libraries(fuzz_replay_${name} PRIVATE ruvo_fuzz_replay_driver ${ARG_UNPARSED_ARGUMENTS})
  ruvo_target_defaults(fuzz_replay_${name})
  set(inputs "${fuzz_seeds}/${name}")
  if(IS_DIRECTORY "${fuzz_dir}/regressions/${name}")
    list(APPEND inputs "${fuzz_dir}/regressions/${name}")
  endif()
  if(ARG_EXPECT_BROKEN)
    add_test(NAME fuzz_replay_${name} COMMAND sh -c "\"$@\"; echo \"replay status $?\"" sh
        $<TARGET_FILE:fuzz_replay_${name}> ${inputs})
    set_tests_properties(fuzz_replay_${name} PROPERTIES
        PASS_REGULAR_EXPRESSION "property broken: ${ARG_EXPECT_BROKEN}.*replay status [1-9]")
  else()
    add_test(NAME fuzz_replay_${name} COMMAND fuzz_replay_${name} ${inputs})
  endif()
  set_tests_properties(fuzz_replay_${name} PROPERTIES FIXTURES_REQUIRED fuzz_seeds LABELS fuzz)
endfunction()

ruvo_fuzz_replay(json_record ruvo_core)
ruvo_fuzz_replay(zip_extract ruvo_core)
ruvo_fuzz_replay(java_archive ruvo_version_java ruvo_launch_basics)
ruvo_fuzz_replay(url ruvo_skins ruvo_version_catalogue)
ruvo_fuzz_replay(launcher_link ruvo_core)
ruvo_fuzz_replay(asset_key ruvo_config)
ruvo_fuzz_replay(content_sniffer ruvo_config)
ruvo_fuzz_replay(retry_after ruvo_accounts)
ruvo_fuzz_replay(token_answer ruvo_accounts)
ruvo_fuzz_replay(modpack_manifest ruvo_mods)
ruvo_fuzz_replay(crash_scrub ruvo_crash)
ruvo_fuzz_replay(world_nbt ruvo_server)
ruvo_fuzz_replay(world_zip_import ruvo_server)
ruvo_fuzz_replay(minecraft_handshake ruvo_relay)
ruvo_fuzz_replay(server_properties ruvo_server)
ruvo_fuzz_replay(server_files ruvo_server)
ruvo_fuzz_replay(content_archive ruvo_server)
ruvo_fuzz_replay(provider_answers ruvo_server)
ruvo_fuzz_replay(router_answers ruvo_hosting)
ruvo_fuzz_replay(probe_replies ruvo_hosting)
ruvo_fuzz_replay(service_messages ruvo_hosting_sharing ruvo_relay)
ruvo_fuzz_replay(websocket_frames ruvo_relay)
ruvo_fuzz_replay(link_request ruvo_social)
ruvo_fuzz_replay(media_records ruvo_media)
ruvo_fuzz_replay(image_header ruvo_desktop)
# A target that breaks on its regression input, so the replay is seen to fail on such an input.
# fmt: the shared precompiled header's macros.
ruvo_fuzz_replay(replay_canary fmt::fmt EXPECT_BROKEN "canary refuses its regression input")
