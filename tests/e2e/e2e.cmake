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
# X86_64_ONLY) and e2e.x86_64.NAME (unless I686_ONLY). The command learns its side from the environment: BRSM_ARCH (i686 or x86_64),
# BRSM_WIN_DIR (that build tree), BRSM_WINE (the x86_64 loader; winehelp switches to the 32-bit
# one), BRSM_SOURCE_DIR and BRSM_CLI (the native brasmolt tool). Labels: e2e and e2e_ARCH.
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
      ENVIRONMENT "BRSM_ARCH=${arch};BRSM_WIN_DIR=${dir};BRSM_WINE=/usr/lib/wine/wine64;BRSM_SOURCE_DIR=${PROJECT_SOURCE_DIR};BRSM_CLI=$<TARGET_FILE:brasmolt>")
  endwhile()
endfunction()

# Each subsystem's cases live in a file of their own beside this one.
file(GLOB BRSM_E2E_PARTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.e2e.cmake)
foreach(part ${BRSM_E2E_PARTS})
  include(${part})
endforeach()
