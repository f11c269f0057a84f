/*
 * Writes the stbl box of an indexed MP4: the sample description is copied from the early table,
 * and the samples and runs gathered from the fragments are turned into compact tables.
 * WriteSampleTable puts stsd first, then times, sizes and chunks, then whatever else the early
 * table held. The run counts must add up to the number of samples, since stsc and stsz describe
 * the same samples separately.
 */
#include "mp4_sample_table.h"

#include <algorithm>
#include <utility>

namespace broker::mux::mp4 {

namespace {

constexpr BoxType kStbl = MakeBoxType("stbl");
constexpr BoxType kStsd = MakeBoxType("stsd");

// Boxes of the early stbl that describe its (absent) samples; the new
// table replaces them.
bool DescribesSamples(BoxType type) {
  // stz2 and stco are listed although stsz and co64 take their place; a type missing here would be
  // copied beside the new table.
  static constexpr BoxType kSampleBoxes[] = {MakeBoxType("stts"), MakeBoxType("ctts"), MakeBoxType("stss"),
                                             MakeBoxType("stsz"), MakeBoxType("stz2"), MakeBoxType("stsc"),
                                             MakeBoxType("stco"), MakeBoxType("co64"), MakeBoxType("sdtp"),
                                             MakeBoxType("sbgp"), MakeBoxType("stps"), MakeBoxType("cslg")};
  return std::find(std::begin(kSampleBoxes), std::end(kSampleBoxes), type) != std::end(kSampleBoxes);
}

// Runs of equal values, as stts and ctts store them.
template <typename Value, typename Get>
std::vector<std::pair<uint32_t, Value>> Runs(const std::vector<IndexedSample>& samples, Get get) {
  // Durations 1000, 1000, 1500 become (2, 1000) and (1, 1500).
  std::vector<std::pair<uint32_t, Value>> runs;
  for (const IndexedSample& sample : samples) {
    const Value value = get(sample);
    if (!runs.empty() && runs.back().second == value)
      ++runs.back().first;
    else
      runs.emplace_back(1, value);
  }
  return runs;
}

void WriteTimeToSample(BoxWriter& out, const std::vector<IndexedSample>& samples) {
  const auto runs = Runs<uint32_t>(samples, [](const IndexedSample& s) { return s.duration; });
  out.OpenFull(MakeBoxType("stts"), 0, 0);
  out.U32(static_cast<uint32_t>(runs.size()));
  for (const auto& [count, duration] : runs) {
    out.U32(count);
    out.U32(duration);
  }
  out.Close();
}

void WriteCompositionOffsets(BoxWriter& out, const std::vector<IndexedSample>& samples) {
  const bool reordered =
      std::any_of(samples.begin(), samples.end(), [](const IndexedSample& s) { return s.compositionOffset != 0; });
  // Without ctts the composition time equals the decode time, so nothing is lost when all offsets
  // are 0.
  if (!reordered) return;
  const bool negative =
      std::any_of(samples.begin(), samples.end(), [](const IndexedSample& s) { return s.compositionOffset < 0; });
  const auto runs = Runs<int32_t>(samples, [](const IndexedSample& s) { return s.compositionOffset; });
  // Version 1 makes readers take the offsets as signed; -512 is stored as 0xFFFFFE00, which
  // version 0 would read as a huge delay.
  out.OpenFull(MakeBoxType("ctts"), negative ? 1 : 0, 0);
  out.U32(static_cast<uint32_t>(runs.size()));
  for (const auto& [count, offset] : runs) {
    out.U32(count);
    out.U32(static_cast<uint32_t>(offset));
  }
  out.Close();
}

// Without stss every sample is a sync sample.
void WriteSyncSamples(BoxWriter& out, const std::vector<IndexedSample>& samples) {
  // all_of is true for no samples, so an empty track gets no stss either. If samples exist but
  // none is a sync sample, the box is written with no entries, which says something else than
  // leaving it out.
  if (std::all_of(samples.begin(), samples.end(), [](const IndexedSample& s) { return s.sync; })) return;
  std::vector<uint32_t> numbers;
  for (size_t i = 0; i < samples.size(); ++i) {
    // Sample numbers start from 1: sync samples at index 0 and 30 are listed as 1 and 31.
    if (samples[i].sync) numbers.push_back(static_cast<uint32_t>(i + 1));
  }
  out.OpenFull(MakeBoxType("stss"), 0, 0);
  out.U32(static_cast<uint32_t>(numbers.size()));
  for (const uint32_t number : numbers) out.U32(number);
  out.Close();
}

void WriteSampleSizes(BoxWriter& out, const std::vector<IndexedSample>& samples) {
  // The empty check keeps front() from being called on an empty list. Four samples of 960 bytes
  // are written as 960 and 4, with no list.
  const bool uniform = !samples.empty() && std::all_of(samples.begin(), samples.end(), [&](const IndexedSample& s) {
    return s.size == samples.front().size;
  });
  out.OpenFull(MakeBoxType("stsz"), 0, 0);
  out.U32(uniform ? samples.front().size : 0);
  out.U32(static_cast<uint32_t>(samples.size()));
  if (!uniform) {
    for (const IndexedSample& sample : samples) out.U32(sample.size);
  }
  out.Close();
}

// Each run of the fragments is one chunk; stsc lists where the number of
// samples per chunk changes.
void WriteChunks(BoxWriter& out, const std::vector<SampleRun>& runs) {
  std::vector<std::pair<uint32_t, uint32_t>> changes;  // first chunk (from 1), samples per chunk
  for (size_t i = 0; i < runs.size(); ++i) {
    // Counts of 30, 30 and 25 give (1, 30) and (3, 25): an entry holds until the first chunk of
    // the next.
    if (changes.empty() || changes.back().second != runs[i].count)
      changes.emplace_back(static_cast<uint32_t>(i + 1), runs[i].count);
  }
  out.OpenFull(MakeBoxType("stsc"), 0, 0);
  out.U32(static_cast<uint32_t>(changes.size()));
  for (const auto& [first, count] : changes) {
    out.U32(first);
    out.U32(count);
    out.U32(1);  // sample description index
  }
  out.Close();
  // Offsets count from the start of the file in 64 bits, so they work past 4 GiB, and hold only as
  // long as the media stays where it is.
  out.OpenFull(MakeBoxType("co64"), 0, 0);
  out.U32(static_cast<uint32_t>(runs.size()));
  for (const SampleRun& run : runs) out.U64(run.offset);
  out.Close();
}

}  // namespace

void WriteSampleTable(BoxWriter& out, const BoxView& earlyTable, const TrackFragments& fragments) {
  std::vector<BoxView> children;
  ParseChildren(earlyTable, children);
  out.Open(kStbl);
  if (const BoxView* stsd = FindBox(children, kStsd)) out.Box(*stsd);
  WriteTimeToSample(out, fragments.samples);
  WriteCompositionOffsets(out, fragments.samples);
  WriteSyncSamples(out, fragments.samples);
  WriteSampleSizes(out, fragments.samples);
  WriteChunks(out, fragments.runs);
  for (const BoxView& box : children) {
    if (box.type != kStsd && !DescribesSamples(box.type)) out.Box(box);
  }
  out.Close();
}

}  // namespace broker::mux::mp4
