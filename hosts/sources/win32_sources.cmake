# The Windows capture sources: WASAPI audio, the cursor and keystrokes.
# Built for the Windows build only, on the portable host sources.
if(NOT KELVO_WINDOWS)
  return()
endif()

add_library(kelvo_host_sources_win32 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cursor_shape_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wasapi_audio_stream_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wasapi_devices_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wide_text_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_cursor_feed_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_key_feed_win32.cpp)
target_include_directories(kelvo_host_sources_win32 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kelvo_host_sources_win32
  PUBLIC kelvo_host_sources
         ole32 user32 gdi32
  PRIVATE kelvo_warnings)

if(KELVO_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/win32_tests.cmake)
endif()
