# The INI layer against Windows' private-profile functions (run by tools/winini in each prefix):
# the same operations on the same files must read back the same. ini_diff runs our native tool,
# ini_diff.windows the Windows tool of the same build (the Win32 ports) beside winini.
brsm_add_wine_test(ini_diff COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ini_diff.py)
brsm_add_wine_test(ini_diff.windows COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ini_diff.py windows)
