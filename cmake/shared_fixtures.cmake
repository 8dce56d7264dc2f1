# RUVO_SHARED_FIXTURES: the folder of records as the online services publish them, which tests
# read as they are. It sits beside the repository as ../shared/fixtures; a clone made elsewhere
# finds it beside the repository it was cloned from. Set it by hand to point anywhere else.
set(candidates "${PROJECT_SOURCE_DIR}/../shared/fixtures")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} remote get-url origin
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE origin
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE origin_status)
  if(origin_status EQUAL 0 AND IS_DIRECTORY "${origin}")
    list(APPEND candidates "${origin}/../shared/fixtures")
  endif()
endif()
set(found_fixtures "")
foreach(candidate IN LISTS candidates)
  if(NOT found_fixtures AND IS_DIRECTORY "${candidate}")
    get_filename_component(found_fixtures "${candidate}" ABSOLUTE)
  endif()
endforeach()
if(NOT found_fixtures)
  message(WARNING "No ../shared/fixtures beside the repository: the tests of published records will fail. "
                  "Set RUVO_SHARED_FIXTURES to the folder.")
  get_filename_component(found_fixtures "${PROJECT_SOURCE_DIR}/../shared/fixtures" ABSOLUTE)
endif()
set(RUVO_SHARED_FIXTURES "${found_fixtures}" CACHE PATH "Records as the online services publish them")
