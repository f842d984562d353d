# The copy manager under Wine, driven as a user would. run_and_rerun and the minute-long countdown
# are not registered yet: run_and_rerun sees the launcher end right after the report box on some
# runs (under investigation), and the countdown has not been run in the suite.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case command_line close_during_copy)
  brsm_add_wine_test(copy.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_copy.py ${case})
endforeach()
