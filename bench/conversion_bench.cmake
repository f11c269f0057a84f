# Frame conversion: the colour-converting source against libyuv and
# libswscale doing the same conversions directly, with allocation counts.
add_executable(conversion_bench conversion_bench.cpp)
target_link_libraries(conversion_bench PRIVATE kelvo_core kelvo_bench_support kelvo_warnings
  PkgConfig::KELVO_SWSCALE kelvo_libyuv)
