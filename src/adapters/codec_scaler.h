// The codec library's scaler context, owned: made for one pair of sizes and
// formats, freed when replaced or destroyed.
#pragma once

#include <cstdint>

namespace kelvo::adapters {

class CodecScaler {
 public:
  CodecScaler() = default;
  ~CodecScaler() { Free(); }
  CodecScaler(const CodecScaler&) = delete;
  CodecScaler& operator=(const CodecScaler&) = delete;

  // A bilinear context without filters or parameters; false when the codec
  // library refuses the combination.
  bool Create(int32_t srcWidth, int32_t srcHeight, int32_t srcFormat, int32_t dstWidth, int32_t dstHeight,
              int32_t dstFormat) noexcept;
  // The whole picture (rows from 0); the codec library's result.
  int32_t Scale(const uint8_t* const srcPlanes[4], const int32_t srcStrides[4], int32_t rows,
                uint8_t* const dstPlanes[4], const int32_t dstStrides[4]) noexcept;
  void Free() noexcept;

  explicit operator bool() const noexcept { return context_ != nullptr; }

 private:
  void* context_ = nullptr;
};

}  // namespace kelvo::adapters
