# 'CAV1' encode cost per 1920x1080 screen-content frame: the plug-in through
# its encoder-info record against libavcodec's libaom encoder given the same
# settings, in the same run.
if(TARGET cav1_encoder_plugin)
  add_executable(cav1_bench cav1_bench.cpp)
  target_link_libraries(cav1_bench PRIVATE kelvo_encoder_bench kelvo_warnings)
  add_dependencies(cav1_bench cav1_encoder_plugin)
endif()
