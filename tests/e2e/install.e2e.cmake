# /install, /register and the shell's open of a play list, with the real launcher and fixtures.
# On x86_64 too: the whole /install road, the shell's open and two launchers at once.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case install_road install_no plugin_held shell_open register_twice register_fails
             two_launchers install_directory readonly_open readonly_twice)
  if(case MATCHES "^(install_road|shell_open|two_launchers)$")
    set(only)
  else()
    set(only I686_ONLY)
  endif()
  brsm_add_wine_test(install.${case} ${only}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_install.py ${case})
endforeach()
