// The C functions of an encoder-info record, written once for every encoder
// class. Each checks its arguments, forwards to the class and turns its
// answer into the record's result codes; nothing is thrown across them.
//
// An encoder class supplies:
//   static std::unique_ptr<E> Create(const EncoderParams&) noexcept, or
//   Create(uint32_t fourcc, const EncoderParams&) when it serves several codes;
//   optionally void Encode(const SampleRecord*, SampleRecord**) noexcept, or
//   the form with a final int64_t* that fills the extra value itself (a class
//   without one gets no EncodeSample: its samples are written as they are);
// and optionally GetHeader(uint8_t**, int32_t*) or GetHeaderPair(...), which
// may return bool (false: the headers are not there yet).
#pragma once

#include <cstdint>
#include <type_traits>

#include "kelvo/encoder_plugin.h"

namespace kelvo::encoders {

template <class Encoder>
struct PluginEntry {
  static Encoder* FromHandle(void* handle) { return static_cast<Encoder*>(handle); }

  static void* Create(uint32_t fourcc, const EncoderParams* params) noexcept {
    if (params == nullptr) return nullptr;
    try {
      if constexpr (requires { Encoder::Create(fourcc, *params); }) {
        return Encoder::Create(fourcc, *params).release();
      } else {
        return Encoder::Create(*params).release();
      }
    } catch (...) {
      return nullptr;
    }
  }

  // 0: output holds a packet; 1: nothing came out this time; -1: bad arguments.
  static int32_t Encode(void* handle, SampleRecord* input, SampleRecord** output, int64_t* extra) noexcept {
    if (output == nullptr) return -1;
    *output = nullptr;
    if (extra != nullptr) *extra = 0;
    if (handle == nullptr) return -1;
    if constexpr (requires(Encoder & e) { e.Encode(input, output, extra); }) {
      FromHandle(handle)->Encode(input, output, extra);
    } else {
      FromHandle(handle)->Encode(input, output);
    }
    return *output != nullptr ? 0 : 1;
  }

  static void Destroy(void* handle) noexcept { delete FromHandle(handle); }

  static int32_t GetHeader(void* handle, uint8_t** data, int32_t* length) noexcept {
    if (handle == nullptr || data == nullptr || length == nullptr) return -1;
    return Answer([&] { return FromHandle(handle)->GetHeader(data, length); });
  }

  static int32_t GetHeaderPair(void* handle, uint8_t** first, int32_t* firstLength, uint8_t** second,
                               int32_t* secondLength) noexcept {
    if (handle == nullptr || first == nullptr || firstLength == nullptr || second == nullptr ||
        secondLength == nullptr) {
      return -1;
    }
    return Answer([&] { return FromHandle(handle)->GetHeaderPair(first, firstLength, second, secondLength); });
  }

  // The record of one code; encoding and the header functions are filled in
  // for the classes that have them.
  static constexpr EncoderInfo Info(uint32_t fourcc) noexcept {
    EncoderInfo info{.fourcc = fourcc,
                     .unread4 = {},
                     .createEncoder = &Create,
                     .encodeSample = nullptr,
                     .notCalled = nullptr,
                     .destroyEncoder = &Destroy,
                     .getHeader = nullptr,
                     .getHeaderPair = nullptr,
                     .unread440 = {}};
    if constexpr (
        requires(Encoder & e, SampleRecord * *out) { e.Encode(nullptr, out); } ||
        requires(Encoder & e, SampleRecord * *out, int64_t * extra) { e.Encode(nullptr, out, extra); }) {
      info.encodeSample = &Encode;
    }
    if constexpr (requires(Encoder & e, uint8_t * *d, int32_t * n) { e.GetHeader(d, n); }) info.getHeader = &GetHeader;
    if constexpr (requires(Encoder & e, uint8_t * *d, int32_t * n) { e.GetHeaderPair(d, n, d, n); }) {
      info.getHeaderPair = &GetHeaderPair;
    }
    return info;
  }

 private:
  // A header query that answers bool reports false as 1; one without an answer always succeeds.
  template <class Query>
  static int32_t Answer(Query query) noexcept {
    if constexpr (std::is_same_v<decltype(query()), bool>) {
      return query() ? 0 : 1;
    } else {
      query();
      return 0;
    }
  }
};

}  // namespace kelvo::encoders
