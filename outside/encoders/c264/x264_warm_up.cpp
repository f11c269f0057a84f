/*
 * Runs grey pictures through a newly opened encoder and discards what comes out, using one picture
 * buffer for all of them and changing only its time stamp.
 */
#include "x264_warm_up.h"

#include <cstring>

namespace kelvo::encoders {
namespace {

// Owns a picture from x264_picture_alloc.
class AllocatedPicture {
 public:
  AllocatedPicture(int width, int height) noexcept
      : allocated_(x264_picture_alloc(&picture_, X264_CSP_I420, width, height) == 0) {}
  ~AllocatedPicture() {
    if (allocated_) x264_picture_clean(&picture_);
  }
  AllocatedPicture(const AllocatedPicture&) = delete;
  AllocatedPicture& operator=(const AllocatedPicture&) = delete;

  bool allocated() const noexcept { return allocated_; }
  x264_picture_t& get() noexcept { return picture_; }

 private:
  // Must stay declared before allocated_, whose initialiser fills it; in the other order this
  // initialiser would wipe the plane pointers afterwards.
  x264_picture_t picture_{};
  bool allocated_;
};

void FillGrey(x264_picture_t& picture, int height) noexcept {
  constexpr uint8_t kGrey = 128;
  const int heights[3] = {height, height / 2, height / 2};
  for (int plane = 0; plane < 3; ++plane) {
    // Strides can exceed the width, so whole rows are filled, padding included. 128 is mid-grey in
    // Y and neutral in U and V.
    std::memset(picture.img.plane[plane], kGrey,
                static_cast<size_t>(picture.img.i_stride[plane]) * static_cast<size_t>(heights[plane]));
  }
}

}  // namespace

int WarmUpX264(x264_t* encoder, const x264_param_t& params) noexcept {
  AllocatedPicture picture(params.i_width, params.i_height);
  if (!picture.allocated()) return 0;
  FillGrey(picture.get(), params.i_height);
  // Enough for the pipeline to fill and for each frame thread to finish a
  // picture of its own.
  const int delayed = x264_encoder_maximum_delayed_frames(encoder);
  // With 6 delayed frames and 4 threads this gives 14 pictures, stamped -14 to -1, so the first
  // real stamp, 0, follows without a gap.
  const int count = delayed + 2 * (params.i_threads > 0 ? params.i_threads : 1);
  x264_picture_t encoded;
  x264_nal_t* nals = nullptr;
  int nalCount = 0;
  for (int i = 0; i < count; ++i) {
    picture.get().i_pts = kFirstRealPts - count + i;
    if (x264_encoder_encode(encoder, &nals, &nalCount, &picture.get(), &encoded) < 0) return i;
  }
  return count;
}

}  // namespace kelvo::encoders
