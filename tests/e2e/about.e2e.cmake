# The about window that the plug-in's Config shows, for each Windows build under Wine.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(arch x86_64)
  foreach(case twice outside_module broken_picture)
    brsm_add_wine_test(about.${case}.${arch}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_about.py ${arch} ${case})
  endforeach()
endforeach()
