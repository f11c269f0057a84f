# Drawing the cursor into a 1080p screen frame, against a plain copy of the
# same frame in the same run.
if(TARGET kelvo_host_sources)
  add_executable(cursor_overlay_bench ${CMAKE_CURRENT_LIST_DIR}/cursor_overlay_bench.cpp)
  target_link_libraries(cursor_overlay_bench PRIVATE kelvo_host_sources kelvo_bench_support kelvo_warnings)
endif()
