# The Windows build of the brasmolt tool: the whole job from a terminal on Windows paths (x86_64),
# and one smoke run of the shipped 32-bit side.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
brsm_add_wine_test(terminal.tool X86_64_ONLY
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_terminal.py tool)
brsm_add_wine_test(terminal.smoke I686_ONLY
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_terminal.py smoke)
brsm_add_wine_test(terminal.round_trip X86_64_ONLY
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_terminal.py round_trip)
