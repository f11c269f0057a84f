# The Windows sources' tests. The input tests need a desktop (Wine over an
# X server) and the capture tests an audio system playing a known tone:
# the desktop session script starts both around the one test program.
add_executable(host_sources_win32_test
  ${CMAKE_CURRENT_LIST_DIR}/win32_input_test_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wasapi_capture_test_win32.cpp)
target_link_libraries(host_sources_win32_test PRIVATE kelvo_host_sources_win32 kelvo_test_main kelvo_warnings)
add_test(NAME host_sources_win32_test
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/win32_desktop_session.sh ${PROJECT_SOURCE_DIR}/scripts/wine-run
          $<TARGET_FILE:host_sources_win32_test> --gtest_brief=1
  WORKING_DIRECTORY ${KELVO_BIN_DIR})
set_tests_properties(host_sources_win32_test PROPERTIES TIMEOUT 300)
