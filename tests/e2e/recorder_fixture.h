// What every end-to-end test needs: a folder of its own, kelvo-record run
// from the build's bin folder, and ffmpeg/ffprobe to read results back
// independently.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/psnr.h"

namespace kelvo::e2e {

std::string BinFolder();

class RecorderTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // kelvo-record with these arguments; the status lines and the summary in the result.
  Finished Record(std::vector<std::string> arguments, double timeoutSeconds = 90);
  std::vector<std::string> RecorderCommand(std::vector<std::string> arguments) const;

  std::string folder_;
};

// The output of a command line (ffprobe), or empty when it fails.
std::string CommandOutput(const std::string& command);
// The first frame of a recording as packed RGB, decoded by the ffmpeg command line.
std::vector<uint8_t> FirstFrameRgb(const std::string& path, int width, int height);
// The first frame at or after the time (seconds), the same way.
std::vector<uint8_t> FrameRgbAt(const std::string& path, double seconds, int width, int height);
using kelvo::test::Psnr;

}  // namespace kelvo::e2e
