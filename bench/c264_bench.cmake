# 'C264' encode time per 1920x1080 screen-content frame: the plug-in through
# its encoder-info record, against libx264 driven directly with the same
# settings and against libavcodec's libx264 encoder, in the same run.
if(TARGET c264_encoder_plugin)
  pkg_check_modules(C264_BENCH REQUIRED IMPORTED_TARGET x264)
  add_executable(c264_bench c264_bench.cpp ${PROJECT_SOURCE_DIR}/outside/encoders/c264/x264_settings.cpp)
  target_include_directories(c264_bench PRIVATE ${PROJECT_SOURCE_DIR}/outside/encoders/c264)
  target_link_libraries(c264_bench PRIVATE kelvo_encoder_bench PkgConfig::C264_BENCH kelvo_warnings)
  add_dependencies(c264_bench c264_encoder_plugin)
endif()
