// The engine's recording lifecycle: Start registers every filter with the
// muxer in table order, pairs video with cursor, begins writing and starts
// the filters; Stop aborts every filter before stopping any and closes the
// muxer; the references each side holds are balanced afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "engine/kelvo_ex.h"
#include "engine_table_access.h"
#include "journal_doubles.h"
#include "support/log_capture.h"

namespace {

using namespace kelvo;
using namespace kelvo::testing;
using kelvo::engine::CKelvoEx;
using kelvo::engine::EngineTableAccess;

// Runs a real CKelvoEx against a muxer, filters and sources that write their calls into one shared
// journal, so that the order of calls across objects can be compared as a list of strings.
// Recording owns one such set. A test sets the muxer, places filters directly in the engine's
// table with Add, calls Start, Stop, Pause or Resume, and then compares the journal and the
// reference counts. On the way out the engine is stopped while the objects it points to are still
// alive.
struct Recording {
  // Declared ahead of the muxer and the filters because they keep its address: members are
  // destroyed in reverse order, so the journal outlives everything that may write to it.
  Journal journal;
  JournalMuxer muxer{&journal};
  std::unique_ptr<CKelvoEx> engine{new CKelvoEx()};
  // Held by pointer, so the raw addresses given to the engine and returned to the tests stay valid
  // when the vector grows.
  std::vector<std::unique_ptr<JournalFilter>> filters;
  std::vector<std::unique_ptr<JournalSource>> sources;

  // Gives the filter a source of its own and appends it to the table without going through
  // AddCaptureStream. SetSource already writes a journal entry, so tests that compare whole
  // journals either expect it or clear the journal first.
  JournalFilter* Add(const char* name, int32_t type, uint32_t fourcc, int32_t streamId, bool isStream = false) {
    filters.push_back(std::make_unique<JournalFilter>(&journal, name, type, fourcc, isStream));
    sources.push_back(std::make_unique<JournalSource>(type));
    JournalFilter* filter = filters.back().get();
    filter->SetSource(sources.back().get());
    EngineTableAccess::Append(*engine, filter, streamId);
    return filter;
  }

  // The order matters. Stop ends the recording while filters and sources still exist, then the
  // stream references the filters hold are given back, and then the engine is deleted. Left to
  // member destruction alone, sources and filters would go before the engine.
  ~Recording() {
    engine->Stop();
    for (auto& filter : filters) {
      if (filter->muxerStream) filter->muxerStream->Release();
    }
    engine.reset();  // nobody took a reference: the test owns the object outright
  }

  // An entry that is absent gives journal.size(), so a result below the size means that the call
  // happened.
  size_t Position(const std::string& entry) const {
    return static_cast<size_t>(std::find(journal.begin(), journal.end(), entry) - journal.begin());
  }
};

TEST(EngineLifecycle, StartRegistersInTableOrderThenBeginsWritingThenStarts) {
  Recording r;
  ASSERT_EQ(r.engine->SetMuxer(&r.muxer), S_OK);
  JournalFilter* audio = r.Add("audio", kStreamTypeAudio, MakeFourcc("AAC "), 0);
  JournalFilter* keys = r.Add("keys", kStreamTypeExtraData, fourcc::kKeyboard, 4);
  ASSERT_EQ(r.engine->Start(), S_OK);
  // The two SetSource entries come from Add, before Start. Start then takes each filter through
  // type, Init, AddStream, header and stream before it turns to the next. BeginWrite follows once
  // all are registered, and no filter starts before it. The filter added with id 4 also gets the
  // SetProperty call with that number; the one with id 0 gets none.
  const std::vector<std::string> expected = {"audio.SetSource",
                                             "keys.SetSource",
                                             "muxer.GetType",
                                             "audio.SetMuxerType",
                                             "audio.Init",
                                             "muxer.AddStream type 3",
                                             "stream0.SetCodecHeader",
                                             "audio.SetMuxerStream",
                                             "keys.SetMuxerType",
                                             "keys.Init",
                                             "muxer.AddStream type 0",
                                             "stream1.SetProperty 0 4",
                                             "stream1.SetCodecHeader",
                                             "keys.SetMuxerStream",
                                             "muxer.BeginWrite",
                                             "audio.Start",
                                             "keys.Start"};
  EXPECT_EQ(r.journal, expected);
  EXPECT_EQ(audio->muxerType, 1) << "the muxer's type reaches every filter";
  EXPECT_EQ(r.muxer.streams[0]->count.References(), 1) << "only the filter holds its stream: the engine let go";
  // The id given at Append also reaches the filter's header, not just the muxer stream.
  EXPECT_EQ(keys->header.streamId, 4);
}

TEST(EngineLifecycle, StopAbortsEveryFilterBeforeStoppingAnyAndClosesTheMuxer) {
  Recording r;
  ASSERT_EQ(r.engine->SetMuxer(&r.muxer), S_OK);
  JournalFilter* first = r.Add("first", kStreamTypeAudio, MakeFourcc("AAC "), 0);
  JournalFilter* second = r.Add("second", kStreamTypeExtraData, fourcc::kMarker, 0);
  ASSERT_EQ(r.engine->Start(), S_OK);
  // Drops the entries of Add and Start, so the list below holds nothing but what Stop does.
  r.journal.clear();
  EXPECT_EQ(r.engine->Stop(), S_OK);
  // Two passes over the table: every filter is told to abort before the first one is stopped, and
  // the muxer closes after the last filter has stopped, when no filter is left to write to it.
  const std::vector<std::string> expected = {"first.Abort", "second.Abort", "first.Stop", "second.Stop", "muxer.Close"};
  EXPECT_EQ(r.journal, expected);
  // Each double starts with the test's own reference, so a count of 1 means that the engine holds
  // nothing any more.
  EXPECT_EQ(first->count.References(), 1) << "the engine released its reference";
  EXPECT_EQ(second->count.References(), 1);
  EXPECT_EQ(r.muxer.count.References(), 1);
  r.journal.clear();
  EXPECT_EQ(r.engine->Stop(), S_OK);
  EXPECT_TRUE(r.journal.empty()) << "a second Stop has nothing to release";
  // Stop empties the table as well, so a new recording needs its streams added again.
  EXPECT_EQ(r.engine->Start(), E_FAIL) << "the table is empty again";
}

TEST(EngineLifecycle, AStartWhileRecordingChangesNothing) {
  Recording r;
  ASSERT_EQ(r.engine->SetMuxer(&r.muxer), S_OK);
  JournalFilter* audio = r.Add("audio", kStreamTypeAudio, MakeFourcc("AAC "), 0);
  ASSERT_EQ(r.engine->Start(), S_OK);
  // Kept to show that the refused Start did not swap the stream under a running filter.
  IMuxerStream* streamInUse = audio->muxerStream;
  r.journal.clear();
  const kelvo::test::LogCapture log;
  EXPECT_EQ(r.engine->Start(), E_FAIL);
  EXPECT_TRUE(r.journal.empty()) << "no filter and no muxer call";
  // Registering again would have handed the filter another stream, so an unchanged pointer shows
  // that the refusal comes before registration.
  EXPECT_EQ(audio->muxerStream, streamInUse) << "the worker keeps the stream it writes to";
  EXPECT_EQ(log.Count("[CKelvoEx]Error!!!Start while a recording runs"), 1);
  EXPECT_EQ(r.engine->Stop(), S_OK);
  EXPECT_EQ(r.engine->Start(), E_FAIL) << "after Stop the table is empty: no stale recording flag decides";
}

TEST(EngineLifecycle, AStreamThatCannotRecordIsNamedInOneErrorLine) {
  const struct {
    const char* name;
    HRESULT initResult;
    // Two separate failures are covered: an error code from AddStream, and S_OK without a stream.
    // The second shows that the result code alone does not decide.
    std::optional<HRESULT> addStreamResult;  // set: the muxer leaves the stream out
    const char* reason;                      // null: no error line
  } cases[] = {
      {"recording", S_OK, std::nullopt, nullptr},
      {"filter Init fails", 1, std::nullopt, "its filter could not start"},
      {"AddStream fails", S_OK, E_FAIL, "the muxer left it out"},
      {"AddStream gives no stream", S_OK, S_OK, "the muxer left it out"},
      {"both", E_FAIL, E_FAIL, "its filter could not start"},
  };
  // The row with Init result 1 is there because 1 counts as success for the SUCCEEDED macro, yet
  // the filter is expected to be left out. In the last row both steps fail, and only the earlier
  // one, Init, is named.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recording r;
    ASSERT_EQ(r.engine->SetMuxer(&r.muxer), S_OK);
    // Added first so that it takes table place 0 and the video filter place 1, the number the
    // error line must show.
    r.Add("keys", kStreamTypeExtraData, fourcc::kKeyboard, 0);
    JournalFilter* video = r.Add("video", kStreamTypeVideo, MakeFourcc("HEVC"), 7);
    video->initResult = c.initResult;
    if (c.addStreamResult) r.muxer.leftOut.push_back({1, *c.addStreamResult});
    const kelvo::test::LogCapture log;
    EXPECT_EQ(r.engine->Start(), S_OK) << "the recording goes on with the streams that can record";
    // Counts error lines of any text, while the next check looks for the exact one; together they
    // prove that one line was written and that it is the right one.
    EXPECT_EQ(log.Count("[CKelvoEx]Error!!!"), c.reason ? 1 : 0);
    if (c.reason) {
      // The code is printed as text and as a number. The first letter sits in the lowest byte: 'H'
      // is 0x48, 'E' 0x45, 'V' 0x56 and 'C' 0x43, which reads 0x43564548.
      EXPECT_EQ(log.Count(std::string("[CKelvoEx]Error!!!stream 1 (id 7, type 2, fourcc 'HEVC' 0x43564548) "
                                      "records nothing: ") +
                          c.reason),
                1);
    }
    EXPECT_NE(r.Position("keys.Start"), r.journal.size()) << "the other stream starts";
  }
}

// Start puts the cursor filter between the video filter and its source: the source now feeds the
// cursor filter, which serves as the video filter's source and as its next handler.
TEST(EngineLifecycle, VideoAndCursorArePaired) {
  Recording r;
  ASSERT_EQ(r.engine->SetMuxer(&r.muxer), S_OK);
  JournalFilter* video = r.Add("video", kStreamTypeVideo, fourcc::kSoftwareH264, 0);
  // The pairing needs a cursor filter that can act as a capture stream itself, which is what the
  // last argument asks of the double.
  JournalFilter* cursor = r.Add("cursor", kStreamTypeExtraData, fourcc::kMouse, 0, /*isStream=*/true);
  // Taken before Start, since the video filter's own source pointer is replaced by the pairing.
  ICaptureStreamEx* videoSource = r.sources[0].get();
  ASSERT_EQ(r.engine->Start(), S_OK);
  EXPECT_EQ(cursor->source, videoSource) << "the cursor stream reads the video filter's old source";
  EXPECT_EQ(video->source, static_cast<ICaptureStreamEx*>(cursor)) << "video pulls through the cursor stream";
  EXPECT_EQ(video->nextHandler, static_cast<ICaptureStreamPushFrameHandler*>(cursor));
  // One reference is the test's own and one the cursor filter's; a third would mean that the video
  // filter had not let go of its old source.
  EXPECT_EQ(r.sources[0]->count.References(), 2) << "only the cursor filter holds the video source now";
  EXPECT_EQ(cursor->count.References(), 3) << "the test, the table and the video filter's source";
}

// Each round has one half of the pair alone. Its source must stay the one set by Add, and no
// handler may be set.
TEST(EngineLifecycle, OnlyOneOfVideoAndCursorRewiresNothing) {
  for (bool withVideo : {true, false}) {
    Recording r;
    ASSERT_EQ(r.engine->SetMuxer(&r.muxer), S_OK);
    JournalFilter* filter = withVideo ? r.Add("video", kStreamTypeVideo, fourcc::kSoftwareH264, 0)
                                      : r.Add("cursor", kStreamTypeExtraData, fourcc::kMouse, 0, true);
    ASSERT_EQ(r.engine->Start(), S_OK);
    EXPECT_EQ(filter->source, r.sources[0].get());
    EXPECT_EQ(filter->nextHandler, nullptr);
  }
}

// BeginWrite comes after registration, so a refusal leaves filters that have been initialised and
// given streams but not started. The destructor's Stop and stream releases clean up after this
// case too.
TEST(EngineLifecycle, RefusedBeginWriteFailsBeforeAnyFilterStarts) {
  Recording r;
  r.muxer.beginWriteResult = E_FAIL;
  ASSERT_EQ(r.engine->SetMuxer(&r.muxer), S_OK);
  r.Add("audio", kStreamTypeAudio, MakeFourcc("AAC "), 0);
  EXPECT_EQ(r.engine->Start(), E_FAIL);
  EXPECT_EQ(std::count(r.journal.begin(), r.journal.end(), "audio.Start"), 0);
  EXPECT_LT(r.Position("audio.SetMuxerStream"), r.journal.size()) << "filters stay initialised with their streams";
}

// Without SetMuxer or an output type there is nothing to write to, and Start gives up before it
// initialises a filter.
TEST(EngineLifecycle, NoMuxerAndTypeZeroFails) {
  Recording r;
  r.Add("audio", kStreamTypeAudio, MakeFourcc("AAC "), 0);
  EXPECT_EQ(r.engine->Start(), E_FAIL);
  EXPECT_EQ(std::count(r.journal.begin(), r.journal.end(), "audio.Init"), 0);
}

TEST(EngineLifecycle, PauseAndResumeReachEveryFilterInOrder) {
  Recording r;
  ASSERT_EQ(r.engine->SetMuxer(&r.muxer), S_OK);
  r.Add("a", kStreamTypeAudio, MakeFourcc("AAC "), 0);
  r.Add("b", kStreamTypeExtraData, fourcc::kMarker, 0);
  // Removes the SetSource entries of Add. No Start is needed: Pause and Resume go through the
  // table whether or not a recording runs.
  r.journal.clear();
  r.engine->Pause();
  r.engine->Resume();
  const std::vector<std::string> expected = {"a.Pause", "b.Pause", "a.Resume", "b.Resume"};
  EXPECT_EQ(r.journal, expected);
}

// Built from locals rather than a Recording, because here the engine deletes itself on its last
// Release and a unique_ptr would delete it a second time.
TEST(EngineLifecycle, TheLastReleaseStopsARecordingStillHeld) {
  Journal journal;
  JournalMuxer muxer(&journal);
  JournalFilter filter(&journal, "audio", kStreamTypeAudio, MakeFourcc("AAC "), false);
  auto* engine = new CKelvoEx();
  // A new engine starts with no reference, so this makes the count 1 and the Release below is the
  // last.
  static_cast<IKelvoEx*>(engine)->AddRef();
  engine->SetMuxer(&muxer);
  EngineTableAccess::Append(*engine, &filter, 0);
  ASSERT_EQ(engine->Start(), S_OK);
  // The engine is gone after this line. The checks that follow look only at the doubles, which
  // live on the stack and outlast it.
  EXPECT_EQ(static_cast<IKelvoEx*>(engine)->Release(), 0u);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "audio.Stop"), journal.end()) << "no worker outlives the engine";
  EXPECT_NE(std::find(journal.begin(), journal.end(), "muxer.Close"), journal.end()) << "the file is closed";
  EXPECT_EQ(muxer.count.References(), 1);
  // The filter double still holds the stream it was given, so its reference is returned by hand,
  // as the destructor of Recording does.
  if (filter.muxerStream) filter.muxerStream->Release();
}

}  // namespace
