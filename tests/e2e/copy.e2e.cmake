# The copy manager under Wine, driven as a user would.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case run_and_rerun command_line close_during_copy countdown)
  brsm_add_wine_test(copy.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_copy.py ${case})
endforeach()
foreach(case long_names error_report)
  brsm_add_wine_test(copy.${case} I686_ONLY
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_copy.py ${case})
endforeach()
