# FindEncoderInfo over eight configured plug-in libraries (the test doubles),
# against one library and against reading the configuration alone.
if(TARGET kelvo_plugin_fixture)
  add_executable(lookup_bench ${CMAKE_CURRENT_LIST_DIR}/lookup_bench.cpp)
  target_link_libraries(lookup_bench PRIVATE kelvo_core kelvo_plugin_fixture kelvo_bench_support kelvo_warnings)
endif()
