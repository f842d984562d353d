# The launcher and the plug-in as a user meets them.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case no_parameters unknown_command read_only_folder missing_export load_failure plugin_in_host)
  brsm_add_wine_test(launcher.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_launcher.py ${case})
endforeach()
