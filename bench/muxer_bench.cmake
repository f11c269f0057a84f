# Muxer overhead per packet: H.264 packets through ObjBroker's muxer
# streams against the same packets written with libavformat directly, for
# each muxer type; and the cost of Close after a minute of recording.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MUXER_BENCH_LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
add_executable(muxer_bench ${CMAKE_CURRENT_LIST_DIR}/muxer_bench.cpp)
target_link_libraries(muxer_bench PRIVATE kelvo_bench_support kelvo_platform kelvo_common PkgConfig::MUXER_BENCH_LIBAV kelvo_warnings)
add_dependencies(muxer_bench objbroker)
