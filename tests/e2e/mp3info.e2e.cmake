# The shipped width's MP3 reader against the native one, on both checksum paths (qemu's processor
# model decides which): the 32-bit side only.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
brsm_add_wine_test(mp3info.matches_native I686_ONLY
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_mp3info.py $<TARGET_FILE:brsm_unit>)
