# The copy manager under Wine, driven as a user would.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case run_and_rerun command_line close_during_copy countdown)
  brsm_add_wine_test(copy.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_copy.py ${case})
endforeach()
