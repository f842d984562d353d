# The copy manager under Wine, driven as a user would; the minute-long countdown on i686 only.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case run_and_rerun command_line close_during_copy countdown)
  set(only)
  if(case STREQUAL "countdown")
    set(only I686_ONLY)
  endif()
  brsm_add_wine_test(copy.${case} ${only}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_copy.py ${case})
endforeach()
