# The Windows file, clock and locale code of the INI layer through the Windows build of the
# brasmolt tool.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case read_only attributes sharing stale_temps clock_texts)
  brsm_add_wine_test(winfiles.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_winfiles.py ${case})
endforeach()
