# End-to-end tests: the real Windows binaries under Wine, on both builds.
#
#   i686    what ships (BRSM_I686_DIR, copied into dist/), in a win32 prefix: wine32 under qemu-user
#   x86_64  the same code built for 64 bits (BRSM_WIN64_DIR), in a win64 prefix under wine64
#
# Every case runs on i686. The x86_64 run keeps what its build alone can show (the tools' own tests,
# one smoke test of each deliverable); the rest, and every long wait, is I686_ONLY.
#
# scripts/test.sh runs the suite inside scripts/wine-session.sh, which makes both prefixes and
# exports WINEPREFIX (win64), BRSM_WINE32_PREFIX and BRSM_WINE32_LOADER (win32) and DISPLAY. A case
# whose side is not there reports itself skipped (exit 77); winehelp.require_wine() sees to it.
# The cases of one side share its prefix and display and run one at a time; the two sides have a
# display each (BRSM_WINE32_DISPLAY for win32) and run beside each other and the other tests.

# brsm_add_wine_test(NAME [I686_ONLY|X86_64_ONLY] COMMAND...): registers e2e.i686.NAME (unless
# X86_64_ONLY) and e2e.x86_64.NAME (unless I686_ONLY). The command learns its side from the
# environment: BRSM_ARCH (i686 or x86_64), BRSM_WIN_DIR (that build tree), BRSM_WINE (the x86_64
# loader; winehelp switches to the 32-bit one), BRSM_SOURCE_DIR, BRSM_CLI (the native brasmolt
# tool), BRSM_TESTCLI (the native test driver brsm_testcli) and BRSM_UNIT (the unit test
# program). Labels: e2e and e2e_ARCH.
function(brsm_add_wine_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "I686_ONLY;X86_64_ONLY" "" "COMMAND")
  set(trees)
  if(BRSM_I686_DIR AND NOT arg_X86_64_ONLY)
    list(APPEND trees i686 ${BRSM_I686_DIR})
  endif()
  if(BRSM_WIN64_DIR AND NOT arg_I686_ONLY)
    list(APPEND trees x86_64 ${BRSM_WIN64_DIR})
  endif()
  while(trees)
    list(POP_FRONT trees arch dir)
    add_test(NAME e2e.${arch}.${name} COMMAND ${arg_COMMAND})
    set_tests_properties(e2e.${arch}.${name} PROPERTIES
      LABELS "e2e;e2e_${arch}" TIMEOUT 600 SKIP_RETURN_CODE 77 RESOURCE_LOCK wine_${arch}
      ENVIRONMENT "BRSM_ARCH=${arch};BRSM_WIN_DIR=${dir};BRSM_WINE=/usr/lib/wine/wine64;BRSM_SOURCE_DIR=${PROJECT_SOURCE_DIR};BRSM_CLI=$<TARGET_FILE:brasmolt>;BRSM_TESTCLI=$<TARGET_FILE:brsm_testcli>;BRSM_UNIT=$<TARGET_FILE:brsm_unit>")
  endwhile()
endfunction()

# The cases are listed once, where they are defined: each test_*.py marks its case functions
# with their sides (e2ecases.py) and prints them for `--list` as "NAME SIDES [ARGUMENT]". A script
# edited makes the next build configure again; e2e_cases.registered fails the suite when the
# cases of the scripts are not those registered here (a tree not configured since).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
file(GLOB BRSM_E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
set(BRSM_E2E_REGISTERED)
foreach(script ${BRSM_E2E_SCRIPTS})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --list
    OUTPUT_VARIABLE listed ERROR_VARIABLE why RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${script} --list: ${failed}\n${why}")
  endif()
  string(REPLACE "\n" ";" lines "${listed}")
  foreach(line ${lines})
    if(line STREQUAL "")
      continue()
    endif()
    list(APPEND BRSM_E2E_REGISTERED "${line}")
    string(REPLACE " " ";" fields "${line}")
    list(POP_FRONT fields name sides)
    if(sides STREQUAL "i686")
      set(only I686_ONLY)
    elseif(sides STREQUAL "x86_64")
      set(only X86_64_ONLY)
    elseif(sides STREQUAL "both")
      set(only)
    else()
      message(FATAL_ERROR "${script} --list: ${name}: no side '${sides}'")
    endif()
    brsm_add_wine_test(${name} ${only} COMMAND ${Python3_EXECUTABLE} ${script} ${fields})
  endforeach()
endforeach()
list(JOIN BRSM_E2E_REGISTERED "\n" registered)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/e2e_cases.txt "${registered}\n")
add_test(NAME e2e_cases.registered
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2ecases.py check
    ${CMAKE_CURRENT_BINARY_DIR}/e2e_cases.txt ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(e2e_cases.registered PROPERTIES LABELS unit TIMEOUT 120)
