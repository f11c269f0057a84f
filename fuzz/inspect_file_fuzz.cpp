// kelvo-inspect reads any file it is given. The first byte says what this
// input is: a recording (read through libavformat) or a data sidecar
// (JSON Lines); both then go through the text and JSON reports. A file
// gives a report or an error, never a fault.
#include <cstdlib>

#include "fuzz_require.h"
#include "inspection_text.h"
#include "media_inspection.h"
#include "memory_file.h"
#include "sidecar_inspection.h"

using namespace kelvo::inspect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const kelvo::fuzz::MemoryFile file(data + 1, size - 1);
  if (!file.Valid()) return 0;
  MediaReport media;
  SidecarReport sidecar;
  if (data[0] & 1) {
    sidecar = InspectSidecar(file.Path());
    FUZZ_REQUIRE(sidecar.present);
  } else {
    media = InspectMedia(file.Path());
    for (const StreamReport& stream : media.streams) {
      FUZZ_REQUIRE(stream.times.size() == stream.durations.size());
    }
  }
  InspectionText(media, sidecar);
  InspectionJson(media, sidecar);
  return 0;
}
