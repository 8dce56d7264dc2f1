# ruvo_asset_table(<target> DIST <folder> FUNCTION <namespace>::<name> [BUILT_BY <stamp file>]): a
# static library whose generated source holds every file of <folder> as the AssetTable that
# <namespace>::<name>() returns. Without BUILT_BY the folder exists at configure time and the
# source is written again whenever a file of it changes, comes or goes; with BUILT_BY the folder
# is made during the build and the source is written again whenever the stamp file is touched.
function(ruvo_asset_table target)
  cmake_parse_arguments(ARG "" "DIST;FUNCTION;BUILT_BY" "" ${ARGN})
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp")
  if(ARG_BUILT_BY)
    set(depends "${ARG_BUILT_BY}")
  else()
    if(NOT IS_DIRECTORY "${ARG_DIST}")
      message(FATAL_ERROR "Front-end output folder not found: ${ARG_DIST}")
    endif()
    file(GLOB_RECURSE inputs LIST_DIRECTORIES false CONFIGURE_DEPENDS "${ARG_DIST}/*")
    # A listing that changes when a file is removed, which file timestamps alone cannot show.
    set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt")
    string(REPLACE ";" "\n" listed "${inputs}")
    file(CONFIGURE OUTPUT "${listing}" CONTENT "${listed}\n")
    set(depends "${listing}" ${inputs})
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ruvo_asset_table_generator --input "${ARG_DIST}" --output "${output}" --function "${ARG_FUNCTION}"
    DEPENDS ruvo_asset_table_generator ${depends}
    COMMENT "Embedding the files of ${ARG_DIST}"
    VERBATIM)
  add_library(${target} STATIC "${output}")
  target_link_libraries(${target} PUBLIC ruvo_config)
  ruvo_target_defaults(${target})
endfunction()
