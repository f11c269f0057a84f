# The video filter at 1920x1080: copy path against memcpy of one YV12 frame,
# direct path, and 60 fps pacing over 10 s, with the encoder doubles and
# the host stream doubles.
if(TARGET kelvo_plugin_fixture AND TARGET kelvo_stream_doubles)
  add_executable(video_filter_bench ${CMAKE_CURRENT_LIST_DIR}/video_filter_bench.cpp)
  target_link_libraries(video_filter_bench PRIVATE
    kelvo_core kelvo_stream_doubles kelvo_plugin_fixture kelvo_bench_support kelvo_warnings)
endif()
