# The launcher and the plug-in as a user meets them. On x86_64 one smoke case of each deliverable.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(case no_parameters unknown_command read_only_folder leftovers case_folders missing_export
             load_failure plugin_in_host)
  if(case STREQUAL "no_parameters" OR case STREQUAL "plugin_in_host")
    set(only)
  else()
    set(only I686_ONLY)
  endif()
  brsm_add_wine_test(launcher.${case} ${only}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_launcher.py ${case})
endforeach()
