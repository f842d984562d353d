# The INI layer against Windows' private-profile functions (run by tools/winini in each prefix):
# the same operations on the same files must read back the same.
brsm_add_wine_test(ini_diff COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ini_diff.py)
