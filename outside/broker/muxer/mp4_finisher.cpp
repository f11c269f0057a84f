/*
 * Turns a fragmented MP4 into one with a single full index, in place. The new moov is appended,
 * the early moov becomes a free box covering everything up to it, the moof and mfra boxes become
 * free boxes, and the cover then shrinks to the early moov alone. Each step is synced before the
 * next begins, so their order on the disk is fixed. No media data moves. lastStep ends the work
 * after a given step.
 */
#include "mp4_finisher.h"

#include "mp4_box_file.h"
#include "mp4_fragment_index.h"
#include "mp4_indexed_movie.h"

namespace broker::mux::mp4 {

namespace {

constexpr BoxType kMoov = MakeBoxType("moov");
constexpr BoxType kMoof = MakeBoxType("moof");
constexpr BoxType kMfra = MakeBoxType("mfra");
constexpr BoxType kFree = MakeBoxType("free");
constexpr uint8_t kFreeType[4] = {'f', 'r', 'e', 'e'};

// A 'free' box header for size bytes: 64-bit when it has to be.
std::vector<uint8_t> FreeHeader(uint64_t size, bool wide) {
  BoxWriter header;
  // A size field of 1 announces the 64-bit size after the type, so the wide header takes 16 bytes
  // and the narrow one 8.
  header.U32(wide ? 1 : static_cast<uint32_t>(size));
  header.U32(kFree);
  if (wide) header.U64(size);
  return header.Take();
}

bool WriteHeader(BoxFile& file, uint64_t offset, const std::vector<uint8_t>& header) {
  return file.WriteAt(offset, header.data(), header.size()) && file.Sync();
}

bool RetireFragments(BoxFile& file, const FragmentedLayout& layout) {
  for (const TopLevelBox& box : layout.boxes) {
    // The type is at byte 4 of a box, behind the 32-bit size; the size stays, so the chain of
    // boxes is unbroken.
    if ((box.type == kMoof || box.type == kMfra) && !file.WriteAt(box.offset + 4, kFreeType, sizeof kFreeType))
      return false;
  }
  return file.Sync();
}

}  // namespace

bool FinishFragmentedMp4(const std::string& path, std::string& problem, FinishStep lastStep,
                         const std::vector<Chapter>& chapters) {
  BoxFile file;
  if (!file.Open(path)) {
    problem = "the file cannot be opened for writing";
    return false;
  }
  FragmentedLayout layout;
  if (!ReadFragmentedLayout(file, layout, problem)) return false;
  std::vector<uint8_t> movie;
  if (!BuildIndexedMovie(layout.movie, layout.tracks, movie, problem, chapters)) return false;
  const TopLevelBox* early = nullptr;
  for (const TopLevelBox& box : layout.boxes) {
    if (box.type == kMoov) {
      early = &box;
      break;
    }
  }
  // The cover's 16-byte header must fit where the early moov starts, and
  // the cover must hold every fragment.
  if (!early || early->size < 16) {
    problem = "the early moov is too small to retire";
    return false;
  }
  for (const TopLevelBox& box : layout.boxes) {
    // Such a fragment would lie in front of the cover, which starts at the early moov.
    if (box.type == kMoof && box.offset < early->offset) {
      problem = "a moof box comes before the moov";
      return false;
    }
  }
  // Up to here the file has only been read.
  if (lastStep == FinishStep::kReadIndex) return true;

  if (!file.WriteAt(layout.fileSize, movie.data(), movie.size()) || !file.Sync()) {
    // A cut-off box at the end would only be skipped; without it the file
    // is exactly the one libavformat closed.
    file.Truncate(layout.fileSize);
    problem = "the new moov cannot be written";
    return false;
  }
  if (lastStep == FinishStep::kAppendMovie) return true;
  // With the early moov at 32 and an old file size of 10000, the cover is 9968 bytes long and ends
  // at 10000, where the new moov begins.
  if (!WriteHeader(file, early->offset, FreeHeader(layout.fileSize - early->offset, true))) {
    problem = "the fragments cannot be covered";
    return false;
  }
  if (lastStep == FinishStep::kCoverFragments) return true;
  if (!RetireFragments(file, layout)) {
    problem = "the moof boxes cannot be retired";
    return false;
  }
  if (lastStep == FinishStep::kRetireFragments) return true;
  // The fragments are free boxes by now, so the media data can be exposed again. The narrow header
  // overwrites 8 bytes; the rest of the wide one becomes content of the free box.
  if (!WriteHeader(file, early->offset, FreeHeader(early->size, false))) {
    problem = "the covered boxes cannot be uncovered";
    return false;
  }
  return true;
}

}  // namespace broker::mux::mp4
