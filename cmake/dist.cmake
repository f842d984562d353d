# cmake -DDIST_DIR=DIR -DVERSION=X.Y.Z -DREADME=TEMPLATE -DLAUNCHER=EXE -DPLUGIN=DLL -DTOOL=EXE
#       -P dist.cmake
#
# What a Windows user downloads: the launcher, the plug-in library and the terminal tool of the
# i686 build, README.txt for Windows users (TEMPLATE with the version, CRLF line ends), and one
# zip of the four, brasmolt-VERSION-win32.zip. An older release's zip in DIST_DIR is removed, so
# that the folder holds one.
foreach(var DIST_DIR VERSION README LAUNCHER PLUGIN TOOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "dist.cmake: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${DIST_DIR})
set(names)
foreach(f ${LAUNCHER} ${PLUGIN} ${TOOL})
  get_filename_component(name ${f} NAME)
  file(COPY ${f} DESTINATION ${DIST_DIR})
  list(APPEND names ${name})
endforeach()

set(PROJECT_VERSION ${VERSION})
configure_file(${README} ${DIST_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
list(APPEND names README.txt)

file(GLOB old ${DIST_DIR}/brasmolt-*-win32.zip)
if(old)
  file(REMOVE ${old})
endif()
set(zip brasmolt-${VERSION}-win32.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${names}
  WORKING_DIRECTORY ${DIST_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dist.cmake: ${zip} could not be made")
endif()
message(STATUS "dist: ${zip} (${names})")
