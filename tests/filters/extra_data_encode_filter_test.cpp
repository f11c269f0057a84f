// CExtraDataEncodeFilter writes each item its source hands out unchanged
// (null ones too) with extra 0, drops items while paused, never gives
// items back, ends on a failing source and stops a worker that waits in
// the source.
#include <gtest/gtest.h>

#include <vector>

#include "filter_rig.h"
#include "filters/extra_data_encode_filter.h"
#include "streams/data_item_source.h"
#include "streams/recording_muxer_stream.h"

namespace {

using kelvo::ComPtr;
using kelvo::filters::CExtraDataEncodeFilter;
using kelvo::runtime::BaseThread;
using kelvo::test::DataItemSource;
using kelvo::test::MakeDouble;
using kelvo::test::RecordingMuxerStream;
using kelvo::test::WaitUntil;

// Once built, the rig has a worker that is already pulling from the source, so each test begins
// with a live thread.
struct DataRig {
  CExtraDataEncodeFilter* filter = new CExtraDataEncodeFilter;
  ComPtr<IEncodeFilter> ref = kelvo::test::TakeFirstReference(filter);
  ComPtr<DataItemSource> source = MakeDouble<DataItemSource>(kelvo::fourcc::kKeyboard);
  ComPtr<RecordingMuxerStream> muxer = MakeDouble<RecordingMuxerStream>();

  // Source and muxer stream are set before Init and Start, because the worker may use both at
  // once. EXPECT is used since the ASSERT macros return from the function and cannot stand in a
  // constructor.
  DataRig() {
    ref->SetSource(source.Get());
    ref->SetMuxerStream(muxer.Get());
    EXPECT_EQ(ref->Init(), S_OK);
    ref->Start();
  }
};

TEST(ExtraDataEncodeFilter, WritesEveryItemUnchangedAndNullItemsAsNull) {
  DataRig rig;
  const kelvo::SampleRecord* first = rig.source->PushItem(1234, {'k', 'e', 'y', 'A'});
  rig.source->PushEmptySuccess();
  const kelvo::SampleRecord* second = rig.source->PushItem(5678, {'B'});
  // Waiting comes before Stop, which could otherwise end the worker while items are still queued.
  ASSERT_TRUE(rig.muxer->WaitForSamples(3, kelvo::test::kPatienceMs));
  rig.ref->Stop();

  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(samples.size(), 3u) << "each item once";
  // Equal addresses show that the source's own record reached the muxer and not a copy of it.
  EXPECT_EQ(samples[0].address, first);
  EXPECT_EQ(samples[0].presentationTime, 1234) << "the source's time stamp";
  EXPECT_EQ(samples[0].payload, (std::vector<uint8_t>{'k', 'e', 'y', 'A'}));
  EXPECT_FALSE(samples[1].present) << "a success without an item reaches the muxer as null";
  EXPECT_EQ(samples[2].address, second);
  EXPECT_EQ(samples[2].presentationTime, 5678);
  for (const auto& sample : samples) EXPECT_EQ(sample.extra, 0);
  EXPECT_EQ(rig.source->Releases(), 0) << "items are never given back";
}

TEST(ExtraDataEncodeFilter, ItemsPulledWhilePausedAreDropped) {
  DataRig rig;
  // The worker may already be waiting in its first request at this point, so the paused state has
  // to count when the item arrives, not when it was asked for.
  rig.ref->Pause();
  rig.source->PushItem(1, {'p'});
  // The next request shows the worker has dealt with the paused item.
  ASSERT_TRUE(WaitUntil([&] { return rig.source->Requests() >= 2; }));
  // Resuming before the second request could let the first item be written, because the worker
  // might look at the flag only after it was cleared.
  rig.ref->Resume();
  const kelvo::SampleRecord* after = rig.source->PushItem(2, {'r'});
  ASSERT_TRUE(rig.muxer->WaitForSamples(1, kelvo::test::kPatienceMs));
  rig.ref->Stop();
  const auto samples = rig.muxer->Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].address, after) << "only the item pulled after Resume";
}

TEST(ExtraDataEncodeFilter, AFailingSourceEndsTheWorkerAndStopStillCompletes) {
  DataRig rig;
  rig.source->PushFailure();
  EXPECT_TRUE(WaitUntil([&] { return rig.filter->ThreadState() == BaseThread::kFinished; }));
  // Pushed once the worker has finished, so it must stay in the source. The single request counted
  // below also rules out a retry after the failure.
  rig.source->PushItem(3, {'x'});
  EXPECT_EQ(rig.ref->Stop(), S_OK);
  EXPECT_EQ(rig.muxer->SampleCount(), 0u) << "nothing after the failure";
  EXPECT_EQ(rig.source->Requests(), 1);
}

TEST(ExtraDataEncodeFilter, StopEndsAWorkerWaitingInTheSource) {
  DataRig rig;
  // Nothing was pushed, so after this request the worker has no item to return with, and only the
  // stop command can free it.
  ASSERT_TRUE(WaitUntil([&] { return rig.source->Requests() == 1; })) << "the worker waits in GetSample";
  EXPECT_EQ(rig.ref->Stop(), S_OK) << "the stop command makes the source answer";
  EXPECT_EQ(rig.source->ControlCommands(), std::vector<uint32_t>{kelvo::control::kStopDelivering});
  // Read without polling: when Stop returns, the worker must already have ended.
  EXPECT_EQ(rig.filter->ThreadState(), BaseThread::kFinished);
  EXPECT_EQ(rig.source->ReferenceCount(), 1);
}

}  // namespace
