// The stbl box of one track: the sample descriptions and any other boxes
// of the early stbl kept, the sample tables written from the fragments'
// samples (stts, ctts where times are reordered, stss where not every
// sample is a sync sample, stsz, stsc and co64).
#pragma once

#include "mp4_box.h"
#include "mp4_fragment_index.h"

namespace broker::mux::mp4 {

void WriteSampleTable(BoxWriter& out, const BoxView& earlyTable, const TrackFragments& fragments);

}  // namespace broker::mux::mp4
