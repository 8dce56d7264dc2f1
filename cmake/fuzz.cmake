# -DRUVO_FUZZ=ON (with clang as the compiler; scripts/fuzz) builds only the fuzz targets of fuzz/
# and the libraries they need, all instrumented for libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. Nothing else is built and no test is registered.
option(RUVO_FUZZ "Build the libFuzzer targets of fuzz/ only (needs clang)" OFF)
if(RUVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RUVO_FUZZ needs clang (scripts/fuzz configures clang++-19)")
  endif()
  set(RUVO_BUILD_TESTS OFF)
  set(RUVO_BUILD_BENCH OFF)
  # The libraries' warnings are g++'s to judge in the normal build; clang's own stay visible here,
  # and fuzz/ keeps -Werror for its targets.
  set(RUVO_WERROR OFF)
  # The libraries get coverage counters and sanitizer checks; only the targets link libFuzzer's main.
  # -O1 with line tables is what libFuzzer's own builds use: fast enough to fuzz, reports keep
  # their lines, and the build takes a fraction of the time -O2 -g takes.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer -O1 -gline-tables-only)
  # clang stamps a precompiled header with its inputs' times, which a fresh configure renews; the
  # header would then differ from the cached one and every file using it would miss the cache.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  add_link_options(-fsanitize=address,undefined)
endif()
