# Debug data of the optimised build types: line tables (-g1) by default. They keep what
# backtraces, crash reports and the sanitizers' reports print (function, file, line) at a fifth
# less compile time and a third of the object size of full -g; -DRUVO_DEBUG_INFO=full brings back
# variables and types for a debugger.
set(RUVO_DEBUG_INFO lines CACHE STRING "Debug data of RelWithDebInfo: lines (-g1) or full (-g)")
set_property(CACHE RUVO_DEBUG_INFO PROPERTY STRINGS lines full)
if(RUVO_DEBUG_INFO STREQUAL "lines")
  foreach(language C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${language}_FLAGS_RELWITHDEBINFO
        "${CMAKE_${language}_FLAGS_RELWITHDEBINFO}")
  endforeach()
elseif(NOT RUVO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "RUVO_DEBUG_INFO is lines or full, not ${RUVO_DEBUG_INFO}")
endif()
