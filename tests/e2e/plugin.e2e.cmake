# The plug-in in the simulated host, worked through its window as a user works it. The read_only
# case (test_plugin.py read_only) waits for the INI layer to refuse read-only files itself: Wine
# replaces them where Windows refuses.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case layout road lifecycle)
  brsm_add_wine_test(plugin.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_plugin.py ${case})
endforeach()
