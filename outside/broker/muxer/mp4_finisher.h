// Turns a closed fragmented MP4 into an ordinary, fully indexed one without
// touching its media: a complete moov (whole sample tables, durations, sync
// samples) is appended, and the early moov, the moof boxes and the
// fragment index become 'free' boxes in place, so that a reader sees ftyp,
// free..., mdat..., moov.
//
// The order keeps the file playable when the process dies at any point. A
// reader must never see the moof boxes without the early moov that
// describes their tracks, nor the early moov without all of its moof boxes.
// So, after the new moov is on the disk, one 16-byte write turns the early
// moov into a single 'free' box that covers everything up to the new moov;
// the moof boxes and the fragment index are retired under that cover, and
// the cover is then shrunk back to the early moov's own size.
#pragma once

#include <string>
#include <vector>

#include "chapter_list.h"

namespace broker::mux::mp4 {

enum class FinishStep {
  kReadIndex,        // nothing written
  kAppendMovie,      // the complete moov at the end, on the disk: readers skip it as a second moov
  kCoverFragments,   // one 'free' box from the early moov up to the new moov
  kRetireFragments,  // the moof boxes and the fragment index are 'free', still covered
  kUncover,          // the early moov is a 'free' box of its own size: finished
};

// Runs the steps up to and including lastStep (the partial runs are for
// tests of an interrupted finish). False with the reason when the file is
// not a fragmented MP4 this can finish; a file that fails before its new
// moov is on the disk is left as it was. The chapters go into the new moov.
bool FinishFragmentedMp4(const std::string& path, std::string& problem, FinishStep lastStep = FinishStep::kUncover,
                         const std::vector<Chapter>& chapters = {});

}  // namespace broker::mux::mp4
