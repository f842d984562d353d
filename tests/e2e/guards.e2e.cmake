# The guards of the plug-in's exports, module functions and window procedures, through a fixture
# library built on them. Both widths: each unwinds exceptions its own way.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
brsm_add_wine_test(guards.catch
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_guards.py catch)
