# The peer comparison (bench/peer/compare.sh) runs kelvo-record and the
# ffmpeg command line on one Xvfb display that this animator keeps moving.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KELVO_PEER_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(x11_animator peer/x11_animator.cpp)
target_link_libraries(x11_animator PRIVATE PkgConfig::KELVO_PEER_XCB kelvo_warnings)
