# End-to-end tests: the real x86_64 binaries (BRSM_WIN64_DIR) under wine64. scripts/test.sh runs
# them with WINEPREFIX and DISPLAY set to a prefix and a virtual display made once per run; without
# them a test reports itself skipped (exit 77).
set(BRSM_WINE /usr/lib/wine/wine64)

# brsm_add_wine_test(NAME COMMAND...): registers e2e.NAME with the environment every case needs.
function(brsm_add_wine_test name)
  add_test(NAME e2e.${name} COMMAND ${ARGN})
  set_tests_properties(e2e.${name} PROPERTIES
    LABELS e2e TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
    ENVIRONMENT "BRSM_WINE=${BRSM_WINE};BRSM_WIN64_DIR=${BRSM_WIN64_DIR};BRSM_SOURCE_DIR=${PROJECT_SOURCE_DIR};BRSM_CLI=$<TARGET_FILE:brasmolt>")
endfunction()

# Each subsystem's cases live in a file of their own beside this one.
file(GLOB BRSM_E2E_PARTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.e2e.cmake)
foreach(part ${BRSM_E2E_PARTS})
  include(${part})
endforeach()
