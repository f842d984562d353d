# The plug-in in the simulated host, worked through its window as a user works it.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case layout road read_only folder_away copy keys lifecycle reinit)
  brsm_add_wine_test(plugin.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_plugin.py ${case})
endforeach()
# Long runs of big files and a countdown: the 32-bit side only.
brsm_add_wine_test(plugin.nested I686_ONLY
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_plugin.py nested)
