# The Windows file, clock and locale code of the INI layer through the Windows build of the
# brasmolt tool (on x86_64 for now; the cases take their side from the environment).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case read_only attributes sharing stale_temps clock_texts)
  brsm_add_wine_test(winfiles.${case} X86_64_ONLY
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_winfiles.py ${case})
endforeach()
