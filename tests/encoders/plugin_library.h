// An encoder plug-in reached the way the engine reaches it: loaded by path
// from <bin>/Plugins/ with the system's "Name.dll" name, its GetEncoders
// table walked record by record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvo/encoder_plugin.h"

namespace kelvo::test {

class PluginLibrary {
 public:
  // fileName as the configuration file gives it, e.g. "C264Encoder.dll".
  // The library stays loaded, as the engine leaves it.
  explicit PluginLibrary(const std::string& fileName);

  bool loaded() const { return table_ != nullptr; }
  // The first record with the key, or null.
  const EncoderInfo* Find(uint32_t fourcc) const;
  // Every key of the table, in order.
  std::vector<uint32_t> Keys() const;

 private:
  const EncoderInfo* table_ = nullptr;
};

// <bin>/Plugins/ of the build that holds the test program.
std::string PluginFolder();

}  // namespace kelvo::test
