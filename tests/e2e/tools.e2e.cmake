# The test tools themselves, on both builds: winamp_host.exe with the probe plug-in, uidriver.exe
# on message boxes.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
brsm_add_wine_test(tools.host COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_tools.py host)
brsm_add_wine_test(tools.uidriver COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_tools.py uidriver)
