/*
 * Walks the SPS bit by bit, since most fields have variable length and each must be consumed, even
 * if unused, to find the next. The reader turns failed at the end of the data and stays so, which
 * lets ParseSps read on and check once before it computes the picture size. Macroblock counts and
 * cropping then give the size in pixels.
 */
#include "h264_sps.h"

#include <vector>

namespace broker::mux {

namespace {

// Reads the RBSP bits of a NAL unit: emulation prevention bytes removed.
class BitReader {
 public:
  explicit BitReader(NalUnit unit) {
    bytes_.reserve(unit.size());
    int zeros = 0;
    for (uint8_t byte : unit) {
      // The 3 is dropped only after two zero bytes: 00 00 03 01 reads as 00 00 01. The count
      // restarts there, so that a following 00 00 03 is recognized as well.
      if (zeros >= 2 && byte == 3) {
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      bytes_.push_back(byte);
    }
  }

  bool ok() const noexcept { return ok_; }

  uint32_t Bits(int count) noexcept {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | Bit();
    return value;
  }

  // Past the end it returns 0 and clears ok_ for good, so callers that loop must test ok() to
  // stop.
  uint32_t Bit() noexcept {
    if (position_ >= bytes_.size() * 8) {
      ok_ = false;
      return 0;
    }
    const uint32_t bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u;
    ++position_;
    return bit;
  }

  // Exp-Golomb ue(v); values beyond 32 bits mark the reader as failed.
  uint32_t Unsigned() noexcept {
    // Bits 00101 have two leading zeros, then the marker 1, then 01: (4 - 1) + 1 = 4. The limit of
    // 31 zeros keeps the shift below the width of the type.
    int leadingZeros = 0;
    while (ok_ && Bit() == 0) {
      if (++leadingZeros > 31) {
        ok_ = false;
        return 0;
      }
    }
    if (!ok_) return 0;
    return ((1u << leadingZeros) - 1u) + Bits(leadingZeros);
  }

  int32_t Signed() noexcept {
    // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2. The largest code Unsigned returns is 2^32 - 2, so
    // adding 1 cannot wrap and the half fits an int32.
    const uint32_t code = Unsigned();
    const auto magnitude = static_cast<int32_t>((code + 1) / 2);
    return (code & 1u) ? magnitude : -magnitude;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  bool ok_ = true;
};

// The values are discarded; only the number of bits consumed matters. Once next becomes 0 the
// stream holds no more deltas for this list, and reading on would shift every later field.
void SkipScalingList(BitReader& reader, int size) {
  int last = 8;
  int next = 8;
  for (int j = 0; j < size && reader.ok(); ++j) {
    // In 64 bits: a crafted delta may be any 32-bit value.
    if (next != 0) next = static_cast<int>(((int64_t{last} + reader.Signed()) % 256 + 256) % 256);
    // A zero keeps the last scale, which the rest of the list repeats.
    last = next == 0 ? last : next;
  }
}

// False for a chroma format or bit depth that H.264 does not have.
bool ReadChromaAndDepth(BitReader& reader, SpsInfo& info) {
  const uint32_t chromaFormat = reader.Unsigned();
  if (chromaFormat > 3) return false;
  info.chromaFormatIdc = static_cast<int>(chromaFormat);
  if (info.chromaFormatIdc == 3) reader.Bit();  // separate_colour_plane_flag
  const uint32_t lumaDepth = reader.Unsigned();
  const uint32_t chromaDepth = reader.Unsigned();
  if (lumaDepth > 6 || chromaDepth > 6) return false;
  info.bitDepthLuma = 8 + static_cast<int>(lumaDepth);
  info.bitDepthChroma = 8 + static_cast<int>(chromaDepth);
  reader.Bit();        // qpprime_y_zero_transform_bypass_flag
  if (reader.Bit()) {  // seq_scaling_matrix_present_flag
    // The first six lists are 4x4 (16 values), the others 8x8 (64 values); 4:4:4 has six of the
    // latter instead of two.
    const int lists = info.chromaFormatIdc == 3 ? 12 : 8;
    for (int i = 0; i < lists && reader.ok(); ++i) {
      if (reader.Bit()) SkipScalingList(reader, i < 6 ? 16 : 64);
    }
  }
  return true;
}

void SkipPictureOrderCount(BitReader& reader) {
  const uint32_t type = reader.Unsigned();
  if (type == 0) {
    reader.Unsigned();  // log2_max_pic_order_cnt_lsb_minus4
  } else if (type == 1) {
    reader.Bit();  // delta_pic_order_always_zero_flag
    reader.Signed();
    reader.Signed();
    const uint32_t cycle = reader.Unsigned();
    // The count comes from the stream and may be in the billions; the ok() test ends the loop when
    // the data does.
    for (uint32_t i = 0; i < cycle && reader.ok(); ++i) reader.Signed();
  }
}

}  // namespace

bool IsHighProfile(int profileIdc) noexcept {
  switch (profileIdc) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

std::optional<SpsInfo> ParseSps(NalUnit unit) {
  if (NalType(unit) != kNalSps || unit.size() < 4) return std::nullopt;
  // Skips the NAL header byte; the size check above leaves at least profile, constraints and
  // level.
  BitReader reader(unit.subspan(1));
  SpsInfo info;
  info.profileIdc = static_cast<int>(reader.Bits(8));
  info.constraintFlags = static_cast<int>(reader.Bits(8));
  info.levelIdc = static_cast<int>(reader.Bits(8));
  reader.Unsigned();  // seq_parameter_set_id
  // Other profiles carry none of these fields and keep the defaults of SpsInfo, 4:2:0 at 8 bits.
  if (IsHighProfile(info.profileIdc) && !ReadChromaAndDepth(reader, info)) return std::nullopt;
  reader.Unsigned();  // log2_max_frame_num_minus4
  SkipPictureOrderCount(reader);
  reader.Unsigned();  // max_num_ref_frames
  reader.Bit();       // gaps_in_frame_num_value_allowed_flag
  const uint32_t widthInMbs = reader.Unsigned() + 1;
  const uint32_t heightInMapUnits = reader.Unsigned() + 1;
  const uint32_t frameMbsOnly = reader.Bit();
  if (!frameMbsOnly) reader.Bit();  // mb_adaptive_frame_field_flag
  reader.Bit();                     // direct_8x8_inference_flag
  uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
  if (reader.Bit()) {
    for (uint32_t& value : crop) value = reader.Unsigned();
  }
  // Bounds each count to 1024, or 16384 pixels across, before the sizes are narrowed to int.
  if (!reader.ok() || widthInMbs > 1024 || heightInMapUnits > 1024) return std::nullopt;
  const bool monochrome = info.chromaFormatIdc == 0;
  const uint32_t cropUnitX = monochrome || info.chromaFormatIdc == 3 ? 1 : 2;
  // Without frameMbsOnly a map unit covers two macroblock rows, so both the height and the
  // vertical crop unit double.
  const uint32_t cropUnitY = (monochrome || info.chromaFormatIdc != 1 ? 1 : 2) * (2 - frameMbsOnly);
  // Uses 64 bits because crop values can fill 32. For 1920x1080 progressive 4:2:0, 120 * 16 =
  // 1920, and 68 * 16 = 1088 less a bottom crop of 4 * 2 gives 1080.
  const int64_t width = int64_t{widthInMbs} * 16 - int64_t{cropUnitX} * (int64_t{crop[0]} + crop[1]);
  const int64_t height =
      int64_t{heightInMapUnits} * 16 * (2 - frameMbsOnly) - int64_t{cropUnitY} * (int64_t{crop[2]} + crop[3]);
  // Cropping that leaves no picture is refused.
  if (width <= 0 || height <= 0) return std::nullopt;
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  return info;
}

}  // namespace broker::mux
