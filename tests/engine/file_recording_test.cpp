// A recording into a real file, with the muxer that the component library
// makes and the workers writing PCM audio and keystrokes through it: a
// second Start while it runs changes nothing (run under both sanitizers:
// rebuilding would pull the muxer out from under the writing workers).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/com_ptr.h"
#include "engine/kelvo_ex.h"
#include "kelvo/identifiers.h"
#include "plugins/plugin_fixture.h"
#include "streams/audio_sample_source.h"
#include "streams/data_item_source.h"
#include "support/test_environment.h"

namespace {

using namespace kelvo;
using namespace kelvo::test;

TEST(FileRecording, ASecondStartWhileRecordingKeepsTheFilesMuxer) {
  PluginFixture plugins({{kPcmDouble, {"PCM "}}});
  const std::filesystem::path output = test::ProcessTempPath("second-start.mkv");
  std::filesystem::remove(output);
  ComPtr<AudioSampleSource> audio = MakeDouble<AudioSampleSource>(48000, 2);
  ComPtr<DataItemSource> keys = MakeDouble<DataItemSource>(fourcc::kKeyboard);
  {
    ComPtr<IKelvoEx> engine(static_cast<IKelvoEx*>(new engine::CKelvoEx()));
    const std::u16string path = output.u16string();
    ASSERT_EQ(engine->SetOutputFile(reinterpret_cast<const KelvoChar*>(path.c_str()), 1), S_OK);
    CaptureSettings pcm{};
    pcm.head.streamType = kStreamTypeAudio;
    pcm.head.fourcc = MakeFourcc("PCM ");
    ASSERT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(audio.Get()), &pcm), S_OK);
    ASSERT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(keys.Get()), nullptr), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
    for (int i = 0; i < 20; ++i) {
      audio->EnqueueNow(1920);
      keys->PushItem(static_cast<int64_t>(i) * 100000, {uint8_t('a' + i % 26)});
      if (i == 10) {
        EXPECT_EQ(engine->Start(), E_FAIL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(engine->Stop(), S_OK);
  }
  EXPECT_EQ(audio->ReferenceCount(), 1);
  EXPECT_EQ(keys->ReferenceCount(), 1);
  ASSERT_TRUE(std::filesystem::exists(output)) << "the recording's file was kept";
  EXPECT_GT(std::filesystem::file_size(output), 0u);
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  std::filesystem::remove(output.string() + ".data.jsonl", ignored);
}

}  // namespace
