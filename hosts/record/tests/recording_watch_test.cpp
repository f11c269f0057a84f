// The recorder stops for a write failure at once, for an audio or video
// stream that the muxer left out at once, and for one without packets only
// after the first seconds of recording (longer while the muxer itself
// waits for a codec header); data streams are never watched.
#include "recording_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace kelvo::record {
namespace {

// What a case says about one stream. Its position in the list becomes the stream's index in the
// status, which is the number a WatchedStream refers to.
struct StreamState {
  int32_t state;
  uint64_t packets;
};

// Builds the status a muxer would report. Neither loop checks a limit, so the streams and the text
// of a case must fit the status's own fields.
MuxerStatus StatusWith(std::vector<StreamState> streams, int32_t error = 0, std::u16string text = u"") {
  // Value-initialised, so the units after the copied text stay zero and end it.
  MuxerStatus status{};
  status.writeError = error;
  for (size_t i = 0; i < text.size(); ++i) status.writeErrorText[i] = static_cast<KelvoChar>(text[i]);
  status.streamCount = static_cast<int32_t>(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    status.streams[i].state = streams[i].state;
    status.streams[i].packetsWritten = streams[i].packets;
  }
  return status;
}

TEST(RecordingWatch, StopsForWhatIsLostAndOnlyForThat) {
  // Only indexes 0 and 1 are watched. A third stream in a case therefore stands for a data stream,
  // and its zero packets must not count as a problem.
  const std::vector<WatchedStream> media = {{0, "video"}, {1, "audio"}};
  struct Case {
    const char* name;
    MuxerStatus status;
    double recorded;
    std::optional<std::string> message;  // a part of it; nothing: keep recording
  };
  // Several cases pair up around a limit, and both limits are inclusive: a stream in the writing
  // state without packets passes at 4.9 s and fails at 5.0 s, while two waiting streams pass at
  // 9.9 s and fail at 10.0 s. Others fix the precedence: a write error wins over a left-out
  // stream, and a left-out audio stream is named although the video stream before it is already
  // past its five seconds without a packet.
  const Case cases[] = {
      {"both writing", StatusWith({{kMuxerStreamWriting, 30}, {kMuxerStreamWriting, 40}, {kMuxerStreamWriting, 0}}),
       9.0, std::nullopt},
      {"no packet yet in the first seconds", StatusWith({{kMuxerStreamWaiting, 0}, {kMuxerStreamWriting, 0}}), 4.9,
       std::nullopt},
      {"no audio packet after five seconds", StatusWith({{kMuxerStreamWriting, 150}, {kMuxerStreamWriting, 0}}), 5.0,
       "the audio stream is not recording: no packet"},
      {"the muxer still waits for a codec header", StatusWith({{kMuxerStreamWaiting, 0}, {kMuxerStreamWaiting, 0}}),
       9.9, std::nullopt},
      {"a header wait past the muxer's own", StatusWith({{kMuxerStreamWaiting, 0}, {kMuxerStreamWaiting, 0}}), 10.0,
       "the video stream is not recording: no packet of it in the first 10 s"},
      {"left out is named before an empty stream", StatusWith({{kMuxerStreamWriting, 0}, {kMuxerStreamLeftOut, 0}}),
       6.0, "the audio stream is not recording: the muxer left it out"},
      {"video left out at once", StatusWith({{kMuxerStreamLeftOut, 0}, {kMuxerStreamWriting, 10}}), 0.2,
       "the video stream is not recording: the muxer left it out"},
      {"an empty data stream is no failure",
       StatusWith({{kMuxerStreamWriting, 150}, {kMuxerStreamWriting, 200}, {kMuxerStreamWriting, 0}}), 60.0,
       std::nullopt},
      {"a stream the muxer does not have", StatusWith({{kMuxerStreamWriting, 5}}), 1.0,
       "the audio stream is not recording: the muxer does not have it"},
      {"disk full comes first",
       StatusWith({{kMuxerStreamLeftOut, 0}, {kMuxerStreamWriting, 1}}, ENOSPC,
                  u"writing \"/r/a.mkv\" failed: No space left on device"),
       0.1, "writing the recording failed: writing \"/r/a.mkv\" failed: No space left on device"},
      {"non-ASCII text",
       StatusWith({{kMuxerStreamWriting, 1}, {kMuxerStreamWriting, 1}}, EFBIG, u"\"/r/b\u00e4\U0001F600.mkv\""), 1.0,
       "\"/r/b\u00e4\U0001F600.mkv\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> problem = RecordingProblem(c.status, media, c.recorded);
    // Has to be an ASSERT: it ends the test on a mismatch, so the dereference of problem below is
    // reached only when there is a value. An unexpected message is printed in full.
    ASSERT_EQ(problem.has_value(), c.message.has_value()) << problem.value_or("(none)");
    if (c.message) {
      // Only a part is searched for, so the wording around it may change without touching the
      // table.
      EXPECT_NE(problem->find(*c.message), std::string::npos) << *problem;
    }
  }
}

// Covers both sources of the reason: when the muxer's text lacks it, the errno's own description
// has to appear, and when the text already ends with it, it must not be added again. An error of 0
// means no failure at all.
TEST(RecordingWatch, AWriteFailureNamesItsErrno) {
  EXPECT_FALSE(WriteFailure(StatusWith({{kMuxerStreamWriting, 1}})).has_value());
  const std::optional<std::string> failure = WriteFailure(StatusWith({}, EFBIG, u"writing \"x\" failed"));
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("File too large"), std::string::npos) << *failure;
  const std::optional<std::string> named =
      WriteFailure(StatusWith({}, ENOSPC, u"writing \"x\" failed: No space left on device"));
  ASSERT_TRUE(named);
  // The first and the last occurrence coincide only if there is no second one.
  EXPECT_EQ(named->find("No space left on device"), named->rfind("No space left on device")) << "said once: " << *named;
}

TEST(RecordingWatch, AWriteFailuresTextComesOutAsUtf8) {
  // é, U+1F3AC as a pair, then a lone high surrogate.
  const std::u16string text = u"d\u00e9mo-\U0001F3AC-" + std::u16string(1, char16_t{0xD800}) + u"!";
  const std::optional<std::string> failure = WriteFailure(StatusWith({}, EIO, text));
  ASSERT_TRUE(failure);
  // The pair must come out as one four-byte sequence (f0 9f 8e ac), not as two three-byte ones,
  // and the lone surrogate as ef bf bd, which is U+FFFD.
  EXPECT_NE(failure->find("d\xc3\xa9mo-\xf0\x9f\x8e\xac-\xef\xbf\xbd!"), std::string::npos) << *failure;
}

}  // namespace
}  // namespace kelvo::record
