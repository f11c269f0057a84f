# 'C265' encode cost per 1920x1080 screen-content frame: the plug-in through
# its encoder-info record, against libx265 driven directly with the same
# settings and against libavcodec's libx265 encoder, in the same run.
if(TARGET c265_encoder_plugin)
  pkg_check_modules(C265_BENCH REQUIRED IMPORTED_TARGET x265)
  add_executable(c265_bench c265_bench.cpp ${PROJECT_SOURCE_DIR}/outside/encoders/c265/x265_settings.cpp)
  target_include_directories(c265_bench PRIVATE ${PROJECT_SOURCE_DIR}/outside/encoders/c265)
  target_link_libraries(c265_bench PRIVATE kelvo_encoder_bench PkgConfig::C265_BENCH kelvo_warnings)
  add_dependencies(c265_bench c265_encoder_plugin)
endif()
