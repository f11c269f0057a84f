#include "filters/extra_data_encode_filter.h"

namespace kelvo::filters {

CExtraDataEncodeFilter::~CExtraDataEncodeFilter() { EndThread(); }

void CExtraDataEncodeFilter::Run() {
  SignalReadyAndWaitForGo();
  if (StopRequested()) return;
  for (;;) {
    SampleRecord* item = nullptr;
    if (Source()->GetSample(&item) < 0) return;
    // Items keep the source's time stamps; while paused they are dropped.
    if (!IsPaused()) WriteToMuxer(item, 0);
    if (StopRequested()) return;
  }
}

}  // namespace kelvo::filters
