# The Windows capture sources: WASAPI audio, the cursor and keystrokes.
# Built for the Windows build only, on the portable part of the host's
# sources: the kelvo_host_sources library where the Windows build has it,
# else a library of those portable files of its own.
if(NOT KELVO_WINDOWS)
  return()
endif()

add_library(kelvo_host_sources_portable_win32 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/capture_timeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cursor_overlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cursor_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_item_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_payloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcm_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_clock.cpp)
target_include_directories(kelvo_host_sources_portable_win32
  PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(kelvo_host_sources_portable_win32 PRIVATE kelvo_warnings)
set_target_properties(kelvo_host_sources_portable_win32 PROPERTIES EXCLUDE_FROM_ALL ON)

add_library(kelvo_host_sources_win32 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cursor_shape_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcm_capture_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wasapi_audio_stream_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wasapi_devices_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wide_text_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_cursor_feed_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_key_feed_win32.cpp)
target_include_directories(kelvo_host_sources_win32 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kelvo_host_sources_win32
  PUBLIC $<IF:$<TARGET_EXISTS:kelvo_host_sources>,kelvo_host_sources,kelvo_host_sources_portable_win32>
         ole32 user32 gdi32
  PRIVATE kelvo_warnings)

if(KELVO_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/win32_tests.cmake)
endif()
