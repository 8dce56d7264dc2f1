# The front end (frontend/, Vite and Svelte) is built into the build folder by npm whenever one of
# its sources changed; the asset table is made from that output. `npm ci` runs only when the lock
# file changed (scripts/build-frontend). RUVO_PREBUILT_FRONTEND names a prebuilt output folder instead.
set(RUVO_PREBUILT_FRONTEND "" CACHE PATH "A prebuilt front-end output folder to embed instead of building frontend/")

function(ruvo_frontend_output out_dir out_stamp)
  if(RUVO_PREBUILT_FRONTEND)
    set(${out_dir} "${RUVO_PREBUILT_FRONTEND}" PARENT_SCOPE)
    set(${out_stamp} "" PARENT_SCOPE)
    return()
  endif()
  set(frontend "${PROJECT_SOURCE_DIR}/frontend")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
      "${frontend}/src/*" "${frontend}/public/*")
  list(APPEND sources "${frontend}/index.html" "${frontend}/package.json" "${frontend}/package-lock.json"
      "${frontend}/vite.config.ts" "${frontend}/finish_pages.ts" "${frontend}/svelte.config.js" "${frontend}/tsconfig.json")
  set(dist "${CMAKE_BINARY_DIR}/frontend/dist")
  set(stamp "${CMAKE_BINARY_DIR}/frontend/built.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-frontend" "${frontend}" "${dist}"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${sources} "${PROJECT_SOURCE_DIR}/scripts/build-frontend"
    COMMENT "Building the front end"
    USES_TERMINAL
    VERBATIM)
  add_custom_target(ruvo_frontend DEPENDS "${stamp}")
  set(${out_dir} "${dist}" PARENT_SCOPE)
  set(${out_stamp} "${stamp}" PARENT_SCOPE)
endfunction()

# The front end's own checks, run by CTest with the packages its build installed: the unit tests
# (Vitest) and the type check of every module and component.
function(ruvo_frontend_tests)
  if(RUVO_PREBUILT_FRONTEND)
    return()
  endif()
  set(frontend "${PROJECT_SOURCE_DIR}/frontend")
  add_test(NAME frontend_unit COMMAND npx --no-install vitest run WORKING_DIRECTORY "${frontend}")
  add_test(NAME frontend_types COMMAND npx --no-install svelte-check --tsconfig ./tsconfig.json --fail-on-warnings
      WORKING_DIRECTORY "${frontend}")
  # Both keep a core busy throughout: each counts as two of CTest's slots (see scripts/test-all).
  set_tests_properties(frontend_unit frontend_types PROPERTIES LABELS frontend PROCESSORS 2)
endfunction()

# One headless Chromium for every page scenario of a test run (frontend/e2e/browser_server.mjs),
# so that a scenario opens a browser context instead of starting a browser. A CTest fixture:
# the tests that run scenarios name it with FIXTURES_REQUIRED and find the browser through
# RUVO_E2E_BROWSER_FILE (ruvo_tests' TEST_PROPERTIES). A scenario keeps the browser and the
# launcher busy, so it counts as two of CTest's slots, which are twice the cores (scripts/test-all).
set(RUVO_PAGE_BROWSER_FILE "${CMAKE_BINARY_DIR}/test-output/page-browser.json")
set(RUVO_PAGE_BROWSER_PROPERTIES
    FIXTURES_REQUIRED ruvo_page_browser ENVIRONMENT "RUVO_E2E_BROWSER_FILE=${RUVO_PAGE_BROWSER_FILE}"
    PROCESSORS 2)
function(ruvo_page_browser_fixture)
  set(frontend "${PROJECT_SOURCE_DIR}/frontend")
  foreach(step start stop)
    add_test(NAME page_browser_${step} COMMAND node e2e/browser_server.mjs ${step} "${RUVO_PAGE_BROWSER_FILE}"
        WORKING_DIRECTORY "${frontend}")
  endforeach()
  set_tests_properties(page_browser_start PROPERTIES FIXTURES_SETUP ruvo_page_browser LABELS app)
  set_tests_properties(page_browser_stop PROPERTIES FIXTURES_CLEANUP ruvo_page_browser LABELS app)
endfunction()
