# The about window that the plug-in's Config shows. On x86_64 the smoke case: Config twice in a
# row with the picture read back from the window.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case twice outside_module broken_picture)
  if(case STREQUAL "twice")
    set(only)
  else()
    set(only I686_ONLY)
  endif()
  brsm_add_wine_test(about.${case} ${only}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_about.py ${case})
endforeach()
