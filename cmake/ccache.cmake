# Use ccache when it is installed. The settings let a fresh clone built in a folder of the same
# name hit what an earlier build put in the cache: paths are hashed relative to the source
# folder, the build folder itself is not hashed (debug data then names the first build's
# folder), and precompiled headers are cached and reused (scripts/ccache-launch makes each one
# without its old self beside it). Configure with -DRUVO_CCACHE=OFF to
# build without it.
find_program(RUVO_CCACHE ccache)
if(RUVO_CCACHE)
  set(launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 RUVO_CCACHE_PROGRAM=${RUVO_CCACHE}
      ${CMAKE_SOURCE_DIR}/scripts/ccache-launch)
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
