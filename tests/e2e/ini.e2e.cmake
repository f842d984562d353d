# The INI layer against Windows' private-profile functions (run by tools/winini in each prefix):
# the same operations on the same files must read back the same, through the native tool (the
# POSIX file port) and through the Windows build of the tool (the Win32 ports; on x86_64 for now).
brsm_add_wine_test(ini_diff COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ini_diff.py native)
brsm_add_wine_test(ini_diff_windows X86_64_ONLY
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ini_diff.py windows)
