# /install, /register and the shell's open of a play list, with the real launcher and fixtures.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case install_road install_no plugin_held shell_open register_twice register_fails
             two_launchers install_directory)
  brsm_add_wine_test(install.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_install.py ${case} x86_64)
  # Several launchers and folder browsers one after the other: slow on a loaded machine.
  set_tests_properties(e2e.install.${case} PROPERTIES TIMEOUT 600)
endforeach()
