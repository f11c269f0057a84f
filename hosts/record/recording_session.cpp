/*
 * Carries one recording from parsed options to an exit code. Run checks the output, loads the
 * engine library, sets up capture sources, and joins muxer, streams and engine before starting
 * them. A polling loop then feeds scheduled pauses, control requests and marker signals into the
 * engine, the shared clock and the sources, and watches the muxer's status for trouble. Two times
 * run side by side: wall time since the start, and the recording clock, which leaves pauses out.
 * After the loop the totals are taken, the engine and sources are closed in a fixed order, and the
 * muxer is asked once more before success is reported.
 */
#include "recording_session.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "capture_sources.h"
#include "control_input.h"
#include "encoder_offer.h"
#include "engine_library.h"
#include "exit_codes.h"
#include "host_system.h"
#include "kelvo/segment_names.h"
#include "live_destination.h"
#include "muxer_library.h"
#include "output_check.h"
#include "recording_summary.h"
#include "recording_watch.h"
#include "status_line.h"
#include "stop_signal.h"
#include "utf16_text.h"

namespace kelvo::record {

namespace {

using Clock = std::chrono::steady_clock;

// The recording's size, under its temporary name until the muxer publishes it.
int64_t RecordingBytes(const std::string& path) {
  return FileExists(path + ".part") ? FileBytes(path + ".part") : FileBytes(path);
}

// The bytes recorded so far: the local file, or every part of a split recording.
int64_t RecordedBytes(const RecordOptions& options, const std::string& localFile) {
  // Without a local file, as with a purely live output, there is nothing on disk to measure.
  if (localFile.empty()) return 0;
  if (FirstOutputFile(options) == options.output) return RecordingBytes(localFile);
  int64_t total = 0;
  // Parts are numbered from 0 without gaps, and the first that measures 0 bytes ends the sum:
  // parts of 700 and 300 bytes followed by an empty one give 1000. The loop has no other exit.
  for (int part = 0;; ++part) {
    const int64_t bytes = RecordingBytes(SegmentPath(options.output, part));
    if (bytes == 0) return total;
    total += bytes;
  }
}

// -y on a split recording: the parts after the first that an earlier, longer
// recording of this name left would pass for this one's. The first part is
// replaced as a single file is, once this recording's media is out.
void RemoveEarlierParts(const RecordOptions& options) {
  if (!options.overwrite || FirstOutputFile(options) == options.output) return;
  // Starts at 1 to leave the first part alone, and stops at the first missing number. Each part's
  // .data.jsonl companion goes with it.
  for (int part = 1; FileExists(SegmentPath(options.output, part)); ++part) {
    RemoveFile(SegmentPath(options.output, part));
    RemoveFile(SegmentPath(options.output, part) + ".data.jsonl");
  }
}

// Applies the pause windows in order as the wall clock passes them.
class PauseSchedule {
 public:
  explicit PauseSchedule(const std::vector<PauseWindow>& windows) : windows_(windows) {}

  // Returns +1 to pause, -1 to resume, 0 for nothing at this moment.
  int Step(double elapsed) {
    // Makes at most one change per call, so a window shorter than the polling interval still
    // pauses for one pass. With a window from 5 to 8, a call at 5.01 returns +1, calls up to 8
    // return 0, and the one at 8.01 returns -1 and moves on to the next window.
    if (next_ >= windows_.size()) return 0;
    const PauseWindow& window = windows_[next_];
    if (!paused_ && elapsed >= window.pauseAt) {
      paused_ = true;
      return +1;
    }
    // A window without resumeAt never gets past this test, so next_ stays put and later windows
    // are not reached.
    if (paused_ && window.resumeAt && elapsed >= *window.resumeAt) {
      paused_ = false;
      ++next_;
      return -1;
    }
    return 0;
  }

 private:
  std::vector<PauseWindow> windows_;
  size_t next_ = 0;
  // The schedule's own view, not the clock's: a pause or resume from the keyboard does not change
  // it.
  bool paused_ = false;
};

// The audio and video streams, which must be recording; data streams may
// rightly stay empty.
std::vector<WatchedStream> MediaStreams(const std::vector<AdmittedStream>& streams) {
  std::vector<WatchedStream> watched;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].name == "video" || streams[i].name.starts_with("audio")) {
      // The index is the position in sources->Streams(), which is also the order in which Run adds
      // the streams to the engine.
      watched.push_back({static_cast<int>(i), streams[i].name});
    }
  }
  return watched;
}

// A track whose source went away ends there; the recording goes on, and
// the user hears of it now and again in the summary.
void ReportLostAudio(const CaptureSources& sources, double recordedSeconds, StatusLine& status,
                     std::vector<std::string>& warnings) {
  const auto lost = sources.LostAudio();
  // The size of warnings doubles as the count of losses already reported: with one warning held
  // and two tracks lost, only lost[1] is new. This holds as long as nothing else is added to
  // warnings and LostAudio keeps its earlier entries in place.
  for (size_t i = warnings.size(); i < lost.size(); ++i) {
    char at[32];
    std::snprintf(at, sizeof at, "%.2f", recordedSeconds);
    warnings.push_back("the track '" + lost[i].track + "' ends at " + at + " s: " + lost[i].reason);
    status.Note("kelvo-record: warning: " + warnings.back() + "; the recording goes on");
  }
}

// Why the live copy beside the file failed, or nothing while it goes.
std::optional<std::string> LiveFailure(IMuxerLiveOutput* live) {
  int32_t state = 0;
  KelvoChar text[kMuxerStatusTextLength] = {};
  // Only state 3 counts as a failure. A null live output, a call that does not succeed and any
  // other state all give nothing.
  if (!live || live->GetLiveState(0, &state, text, kMuxerStatusTextLength) != S_OK || state != 3) return std::nullopt;
  std::u16string problem;
  for (const KelvoChar* c = text; *c; ++c) problem += static_cast<char16_t>(*c);
  return ToUtf8(problem);
}

MuxerStatus ReadStatus(IMuxerStatus* muxer) {
  MuxerStatus status{};
  if (muxer) muxer->GetStatus(&status);
  return status;
}

}  // namespace

RecordingSession::RecordingSession(const RecordOptions& options, std::string logPath, std::FILE* status,
                                   std::FILE* summary)
    : options_(options), logPath_(std::move(logPath)), status_(status), summary_(summary) {}

// Hands the exit code back so that Run can report and return in one statement.
int RecordingSession::Fail(int exitCode, const std::string& message) const {
  std::fprintf(stderr, "kelvo-record: %s\n", message.c_str());
  return exitCode;
}

std::string RecordingSession::SeeLog() const {
  return "; see the engine's log: " + (logPath_ == "-" ? std::string("standard error") : logPath_);
}

int RecordingSession::Run() {
  // Comes before the removal of earlier parts, so a refused output path leaves them untouched.
  if (const auto problem = LocalOutputProblem(options_)) return Fail(kExitEnvironment, *problem);
  RemoveEarlierParts(options_);
  TreatFileSizeLimitAsWriteFailure();
  KeepMemoryInSmallPages();
  std::string error;
  // Declared ahead of the sources, engine and muxer: locals are destroyed in reverse order, so the
  // library outlives them on every return path.
  const std::unique_ptr<EngineLibrary> library = EngineLibrary::Load(&error);
  if (!library) return Fail(kExitEnvironment, error);
  if (StopRequested()) return Fail(kExitInterrupted, "stopped before the recording began; nothing was written");
  if (const auto problem = VideoEncoderProblem(options_)) return Fail(kExitUsage, *problem);
  if (const auto absent = CaptureSources::AbsentSource(options_)) return Fail(kExitUsage, *absent);
  auto clock = std::make_shared<host::RecordingClock>();
  std::unique_ptr<CaptureSources> sources = CaptureSources::Create(options_, clock, &error);
  // A stop asked for while a source was being set up (the desktop's dialog open) is no failure.
  if (!sources && StopRequested()) return Fail(kExitInterrupted, error + "; nothing was written");
  if (!sources) return Fail(kExitEnvironment, error);
  host::Ref<IKelvoEx> engine = library->CreateEngine(&error);
  if (!engine) return Fail(kExitEngineRefused, error + SeeLog());

  StatusLine status(status_, IsTerminal(status_), options_.quiet, options_.statusInterval);
  for (const std::string& note : sources->Notes()) status.Note("kelvo-record: " + note);

  const std::u16string path = ToUtf16(MuxerPath(options_));
  host::Ref<IMuxer> muxer = CreateOwnMuxer(options_.muxerType, path, &error);
  if (!muxer) return Fail(kExitEnvironment, error + SeeLog());
  const host::Ref<IMuxerStatus> muxerStatus = muxer.As<IMuxerStatus>(IID_IMuxerStatus);
  if (!muxerStatus) return Fail(kExitEnvironment, "the muxer does not report its status" + SeeLog());
  // Stays empty unless a local file is recorded beside the live output; LiveFailure then reports
  // nothing.
  const host::Ref<IMuxerLiveOutput> liveCopy =
      options_.alsoRecord.empty() ? host::Ref<IMuxerLiveOutput>() : muxer.As<IMuxerLiveOutput>(IID_IMuxerLiveOutput);
  if (!options_.alsoRecord.empty() && (!liveCopy || liveCopy->AddLiveOutput(reinterpret_cast<const KelvoChar*>(
                                                        ToUtf16(options_.output).c_str())) != S_OK)) {
    return Fail(kExitEnvironment, "the muxer takes no live output to " + ShownOutput(options_) + SeeLog());
  }
  const std::string localFile = LocalRecording(options_);
  const std::string shownOutput =
      options_.alsoRecord.empty() ? ShownOutput(options_) : ShownOutput(options_) + " and " + options_.alsoRecord;
  std::optional<std::string> liveFailure;
  if (!SetSegmentLimits(muxer.Get(), options_, &error)) return Fail(kExitEnvironment, error + SeeLog());
  // The first file of the recording: the local one, or the first part of a split one.
  const std::string firstFile = localFile == options_.output ? FirstOutputFile(options_) : localFile;
  // The output file is set only once the muxer is accepted, and result keeps the first refusal for
  // the message.
  HRESULT result = engine->SetMuxer(muxer.Get());
  if (result == S_OK) result = engine->SetOutputFile(reinterpret_cast<const KelvoChar*>(path.c_str()), 0);
  if (result != S_OK)
    return Fail(kExitEngineRefused, "the engine refused the output path: " + DescribeResult(result) + SeeLog());
  for (AdmittedStream& stream : sources->Streams()) {
    result = engine->AddCaptureStream(stream.stream.Get(), stream.settings.get());
    if (result != S_OK) {
      // Streams before this one may already be attached, so the engine is stopped before
      // returning.
      engine->Stop();
      return Fail(kExitEngineRefused,
                  "the engine refused the " + stream.name + " stream: " + DescribeResult(result) + SeeLog());
    }
  }
  result = engine->Start();
  if (result != S_OK) {
    engine->Stop();
    // A write failure known to the muxer says more than the engine's result code, so it is
    // preferred when there is one.
    const auto reason = WriteFailure(ReadStatus(muxerStatus.Get()));
    return Fail(kExitEngineRefused,
                "the engine did not start the recording: " + (reason ? *reason : DescribeResult(result)) + SeeLog());
  }
  const std::vector<WatchedStream> watched = MediaStreams(sources->Streams());
  std::optional<std::string> problem;
  // Started only after the engine has accepted the start, so its setup time is not counted as
  // recorded time.
  clock->Start();
  // A frame taken while the engine readied itself is not late against the first one of the recording.
  sources->VideoStatsRebase();
  const Clock::time_point begin = Clock::now();
  const std::unique_ptr<ControlInput> control = ControlInput::Open(fileno(stdin));
  char duration[64] = ", Ctrl-C stops";
  if (options_.seconds) std::snprintf(duration, sizeof duration, " for %g s", *options_.seconds);
  status.Note("kelvo-record: recording to " + shownOutput + duration +
              (control && control->Keys() ? " (keys: p pause/resume, m marker, q stop)" : ""));

  PauseSchedule pauses(options_.pauses);
  std::vector<std::string> warnings;
  const auto setPaused = [&](bool pause) {
    // Makes repeated requests harmless, since keys and schedule both end here. If the user pauses
    // at 4 s and a window begins at 5 s, the second pause does nothing, and the window's end
    // resumes the recording.
    if (pause == clock->Paused()) return;
    if (pause) {
      engine->Pause();
      clock->Pause();
    } else {
      engine->Resume();
      clock->Resume();
      // Without a new base, the first frame after the pause would be measured against the last one
      // before it.
      sources->VideoStatsRebase();
    }
  };
  // The text names the marker (and its chapter); without one its number does.
  const auto addMarker = [&](const std::string& text, const std::string& origin) {
    // Paused time is not on the recording's time line.
    if (clock->Paused()) return status.Note("kelvo-record: paused: no marker is recorded while paused");
    // A long marker text is cut in this status line only; AddMarker receives all of it.
    char line[200];
    std::snprintf(line, sizeof line, "kelvo-record: marker %lld (%s) at %.2f s",
                  static_cast<long long>(sources->AddMarker(text, origin)), (text.empty() ? origin : text).c_str(),
                  clock->Now100ns() / 1e7);
    status.Note(line);
  };
  bool stopAsked = false;
  double elapsed = 0.0;
  std::optional<std::string> sourceFailure;
  // The source failure is asked for last, so a requested stop or a finished source ends the loop
  // with sourceFailure empty.
  while (!StopRequested() && !stopAsked && !sources->SourceFinished() && !(sourceFailure = sources->SourceFailure())) {
    elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    // Wall time, so pauses use up the limit: 60 s with a 10 s pause records about 50 s.
    if (options_.seconds && elapsed >= *options_.seconds) break;
    problem = RecordingProblem(ReadStatus(muxerStatus.Get()), watched, clock->Now100ns() / 1e7);
    if (problem) break;
    if (const int step = pauses.Step(elapsed)) setPaused(step > 0);
    for (const ControlRequest& request : control ? control->Poll() : std::vector<ControlRequest>{}) {
      using Kind = ControlRequest::Kind;
      switch (request.kind) {
        case Kind::kTogglePause:
        case Kind::kPause:
        case Kind::kResume: {
          // The toggle goes by the clock, so it also ends a pause that the schedule began; the
          // schedule's later resume then changes nothing.
          const bool pause = request.kind == Kind::kTogglePause ? !clock->Paused() : request.kind == Kind::kPause;
          setPaused(pause);
          status.Note(std::string("kelvo-record: ") + (clock->Paused() ? "paused" : "recording again"));
          break;
        }
        case Kind::kMarker:
          addMarker(request.text, control->Keys() ? "key" : "line");
          break;
        case Kind::kStop:
          // The rest of this pass still runs; the loop condition ends the recording afterwards.
          stopAsked = true;
          break;
        case Kind::kUnknown:
          status.Note("kelvo-record: '" + request.text + "' is none of p, pause, resume, m [TEXT], q");
          break;
      }
    }
    for (int i = TakeMarkerRequests(); i > 0; --i) addMarker("", "signal");
    ReportLostAudio(*sources, clock->Now100ns() / 1e7, status, warnings);
    // Asked only until the first failure, so the note appears once. A failed live copy does not
    // end the loop.
    if (!liveFailure && (liveFailure = LiveFailure(liveCopy.Get()))) {
      status.Note("kelvo-record: " + *liveFailure + "; the recording to " + localFile + " goes on");
    }
    const host::FrameStats::Snapshot video = sources->VideoStats().Read();
    status.Update({elapsed, clock->Now100ns() / 1e7, clock->Paused(), video.frames, video.late, video.maxLateMs,
                   RecordedBytes(options_, localFile)});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  status.Finish();
  const host::FrameStats::Snapshot video = sources->VideoStats().Read();
  // Taken before the engine stops, so closing time is left out, and while sources still exists; it
  // is null after the reset below.
  RecordingTotals totals{clock->Now100ns() / 1e7,
                         std::chrono::duration<double>(Clock::now() - begin).count(),
                         video.frames,
                         video.late,
                         video.maxLateMs,
                         warnings};
  // The engine stops before its feeds do, and the sources go before the engine reference. The
  // muxer reference is kept, because its status is read again below.
  engine->Stop();
  sources->StopFeeds();
  sources.reset();
  engine.Reset();
  // Closing may fail too (the trailer on a full disk), and a recording
  // shorter than the watch may have had a stream left out at Close.
  if (!problem) problem = RecordingProblem(ReadStatus(muxerStatus.Get()), watched, totals.recordedSeconds);
  if (problem) {
    const bool kept = !localFile.empty() && FileExists(firstFile);
    return Fail(kExitRecordingFailed, *problem + "; the recording stopped" +
                                          (kept                ? ", what was written is in " + firstFile
                                           : localFile.empty() ? std::string()
                                                               : ", no file was kept at " + firstFile) +
                                          SeeLog());
  }
  // No problem was reported, yet the file must really be there before the recording counts as
  // made.
  if (!localFile.empty() && !FileExists(firstFile)) {
    return Fail(kExitEngineRefused, "the engine wrote no file to " + firstFile + SeeLog());
  }
  // The live copy may also have failed after the loop's last look, up to and including the close.
  if (!liveFailure) liveFailure = LiveFailure(liveCopy.Get());
  if (!options_.quiet) std::fputs(LiveRecordingSummary(options_, totals, liveFailure.has_value()).c_str(), summary_);
  if (liveFailure) {
    return Fail(kExitRecordingFailed, *liveFailure + "; the local recording " + localFile + " is complete" + SeeLog());
  }
  // Ranks below a recording problem and a live failure, both of which have returned by now. The
  // summary has already been printed unless quiet.
  if (sourceFailure) {
    return Fail(kExitEnvironment, *sourceFailure + "; the recording was stopped and closed: " + options_.output);
  }
  return kExitOk;
}

}  // namespace kelvo::record
