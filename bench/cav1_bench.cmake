# 'CAV1' encode cost per 1920x1080 screen-content frame: the plug-in through
# its encoder-info record against libavcodec's libaom encoder given the same
# settings, in the same run.
if(TARGET cav1_encoder_plugin)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CAV1_BENCH REQUIRED IMPORTED_TARGET libavcodec libavutil)
  add_executable(cav1_bench
    cav1_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/encoders/screen_picture.cpp
    ${PROJECT_SOURCE_DIR}/tests/encoders/plugin_library.cpp)
  target_include_directories(cav1_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/encoders)
  target_link_libraries(cav1_bench PRIVATE
    kelvo_core kelvo_bench_support kelvo_encoder_common PkgConfig::CAV1_BENCH kelvo_warnings)
  add_dependencies(cav1_bench cav1_encoder_plugin)
endif()
