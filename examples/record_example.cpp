// A complete host of the Kelvo engine: it loads the engine library, creates
// the engine, says where the recording goes, adds a video and an audio
// stream, records for two seconds and stops. Every result is checked; a
// failure prints what went wrong and exits with status 1.
//
//   kelvo-example OUTPUT.mkv|.mp4|.ts [ENGINE-LIBRARY]
//
// Without ENGINE-LIBRARY it loads the engine of the installed package that
// it was built against (KELVO_ENGINE_LIBRARY, given by the package).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <kelvo/kelvo.h>

#include "engine_platform.h"
#include "host_streams.h"

#ifndef KELVO_ENGINE_LIBRARY
#error "KELVO_ENGINE_LIBRARY comes with the package: link Kelvo::kelvo or use pkg-config's engine variable"
#endif

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr double kFrameRate = 30.0;
constexpr int32_t kSampleRate = 48000;
constexpr int32_t kChannels = 2;
constexpr auto kRecordingTime = std::chrono::seconds(2);

bool Check(HRESULT result, const char* what) {
  if (result == S_OK) return true;
  std::fprintf(stderr, "kelvo-example: %s failed: 0x%08x\n", what, static_cast<unsigned>(result));
  return false;
}

// Muxer types: 1 Matroska, 2 fragmented MP4, 3 MPEG-TS.
int32_t MuxerTypeFor(const std::filesystem::path& output) {
  const std::string extension = output.extension().string();
  if (extension == ".mp4") return 2;
  if (extension == ".ts") return 3;
  return 1;
}

// Releases an interface pointer when the scope ends, on every return path.
template <typename Interface>
struct Released {
  Interface* pointer = nullptr;
  ~Released() {
    if (pointer) pointer->Release();
  }
};

// The engine's part of the work; the streams belong to the caller, which
// checks afterwards that the engine let go of them.
bool Record(DllGetClassObjectFn getClassObject, const std::filesystem::path& output, example::PatternVideoStream& video,
            example::SineAudioStream& audio) {
  // 1. The class factory, then the engine object. The factory is not needed
  //    afterwards; the engine holds the library's objects alive by itself.
  Released<IClassFactory> factory;
  if (!Check(getClassObject(kelvo::CLSID_KelvoEx, kelvo::IID_IClassFactory, reinterpret_cast<void**>(&factory.pointer)),
             "DllGetClassObject"))
    return false;
  Released<IKelvoEx> engine;
  if (!Check(factory.pointer->CreateInstance(nullptr, kelvo::IID_IKelvoEx, reinterpret_cast<void**>(&engine.pointer)),
             "CreateInstance"))
    return false;

  // 2. Where the recording goes. Text crossing the interface is UTF-16; a
  //    non-zero muxer type makes the engine create the muxer at Start.
  const std::u16string path = output.u16string();
  if (!Check(engine.pointer->SetOutputFile(reinterpret_cast<const KelvoChar*>(path.c_str()), MuxerTypeFor(output)),
             "SetOutputFile"))
    return false;

  // 3. The video stream. Records are zero-filled at their full size; zero
  //    means "the default" in every field not set here.
  kelvo::CaptureSettings videoSettings{};
  videoSettings.head.streamType = kelvo::kStreamTypeVideo;
  videoSettings.head.fourcc = kelvo::fourcc::kSoftwareH264;  // 'C264', the software H.264 encoder
  videoSettings.head.width = kWidth;                         // the recorded size, here the source's own
  videoSettings.head.height = kHeight;
  videoSettings.head.frameRate = kFrameRate;  // frames per second the filter takes
  if (!Check(engine.pointer->AddCaptureStream(static_cast<ICaptureStreamEx*>(&video), &videoSettings),
             "AddCaptureStream (video)"))
    return false;

  // 4. The audio stream: for audio, width and height carry the sample rate
  //    and the channel count; 'AAC ' encodes, 'PCM ' would store the samples.
  kelvo::CaptureSettings audioSettings{};
  audioSettings.head.streamType = kelvo::kStreamTypeAudio;
  audioSettings.head.fourcc = kelvo::fourcc::kAac;
  audioSettings.head.width = kSampleRate;
  audioSettings.head.height = kChannels;
  if (!Check(engine.pointer->AddCaptureStream(static_cast<ICaptureStreamEx*>(&audio), &audioSettings),
             "AddCaptureStream (audio)"))
    return false;

  // 5. Record. Start creates the muxer, finds and opens the encoders and
  //    starts one worker thread per stream; it returns once they all run.
  //    When it fails, Stop still tears down what was built.
  if (!Check(engine.pointer->Start(), "Start")) {
    engine.pointer->Stop();
    return false;
  }
  std::this_thread::sleep_for(kRecordingTime);  // Pause() and Resume() may come here

  // 6. Stop joins every worker, closes the file and lets go of the streams.
  //    It must come before the engine's last Release, which stops nothing.
  return Check(engine.pointer->Stop(), "Stop");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kelvo-example OUTPUT.mkv|.mp4|.ts [ENGINE-LIBRARY]\n");
    return 2;
  }
  const std::filesystem::path output = argv[1];  // the system's narrow encoding, UTF-8 on Linux
  const std::string engineLibrary = argc == 3 ? argv[2] : KELVO_ENGINE_LIBRARY;

  std::string error;
  const DllGetClassObjectFn getClassObject = example::LoadEngine(engineLibrary, &error);
  if (!getClassObject) {
    std::fprintf(stderr, "kelvo-example: cannot load %s: %s\n", engineLibrary.c_str(), error.c_str());
    return 1;
  }

  example::PatternVideoStream video(kWidth, kHeight);
  example::SineAudioStream audio(kSampleRate, kChannels, 440.0);
  if (!Record(getClassObject, output, video, audio)) return 1;

  // The engine took references on both streams while recording and gave
  // every one of them back at Stop; only the host's own is left.
  if (video.References() != 1 || audio.References() != 1) {
    std::fprintf(stderr, "kelvo-example: the engine still holds a stream (%u, %u references)\n",
                 static_cast<unsigned>(video.References()), static_cast<unsigned>(audio.References()));
    return 1;
  }
  if (video.FramesTaken() == 0 || audio.PacketsTaken() == 0) {
    std::fprintf(stderr, "kelvo-example: the engine took %d frames and %lld audio packets\n", video.FramesTaken(),
                 static_cast<long long>(audio.PacketsTaken()));
    return 1;
  }
  std::printf("kelvo-example: recorded %s with %s: %d video frames, %lld audio packets taken\n", argv[1],
              engineLibrary.c_str(), video.FramesTaken(), static_cast<long long>(audio.PacketsTaken()));
  return 0;
}
