// The lookup of an encoder-info record by FOURCC, given the component
// library's creation export. FindEncoderInfo passes ObjBroker's; tests pass
// their own to stand in for the configuration list.
#pragma once

#include <cstdint>

#include "kelvo/encoder_plugin.h"
#include "kelvo/interfaces.h"

namespace kelvo::plugins {

// Sizes of the working buffers, terminator included.
inline constexpr size_t kConfigPathUnits = 512;
inline constexpr size_t kBaseFolderUnits = 1024;
inline constexpr size_t kAnsiPathBytes = 1024;
// What the folder queries are told they may write, terminator excluded.
inline constexpr int kFolderQueryCapacity = 511;
// The longest configuration folder that leaves room for the file name.
inline constexpr size_t kMaxConfigFolderLength = 491;

// The record of the last listed library that offers the key, or null: no
// creation export, no list object, a list that names no library offering
// the key, a library whose table is null, or a working buffer too small for
// a folder (then a log line says so). A library path that does not fit
// skips that library with a log line.
const EncoderInfo* LookUpEncoder(QvCreateInstanceFn createInstance, uint32_t fourcc) noexcept;

}  // namespace kelvo::plugins
