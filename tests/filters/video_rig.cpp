/*
 * Builds a video filter that is ready for Init, and paints frames for its source. The constructor
 * hands over settings before source and muxer stream; Init and Start are left to the test. Painted
 * frames belong to the source, and the test keeps plain pointers.
 */
#include "video_rig.h"

#include <gtest/gtest.h>

#include <cstring>

#include "plugin_fixture.h"
#include "runtime/frame.h"

namespace kelvo::test {

VideoRig::VideoRig(const char* code, double frameRate, int32_t holdBack, filters::VideoFilterMode mode)
    : filter(new ObservableVideo(mode)), ref(TakeFirstReference(filter)) {
  SettingsHead head = VideoHead(Code(code), kWidth, kHeight, frameRate);
  SetHoldBack(head, holdBack);
  ref->SetSettings(&head);
  ref->SetSource(source.Get());
  ref->SetMuxerStream(muxer.Get());
}

void VideoRig::InitAndStart() {
  EXPECT_EQ(ref->Init(), S_OK);
  ref->Start();
}

FrameRecord* VideoRig::AddPaintedFrame(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v) {
  runtime::FramePtr frame(runtime::CreateFrame(width, height));
  const PlanarView& planar = frame->planar;
  // Rows are rounded up, so a height of 48 has 24.
  const size_t chroma = static_cast<size_t>(planar.strides[1]) * static_cast<size_t>((height + 1) / 2);
  std::memset(planar.planes[0], y, static_cast<size_t>(planar.strides[0]) * static_cast<size_t>(height));
  std::memset(planar.planes[1], u, chroma);
  std::memset(planar.planes[2], v, chroma);
  return source->AddFrame(std::move(frame));
}

}  // namespace kelvo::test
