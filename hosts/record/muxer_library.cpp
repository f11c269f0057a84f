/*
 * Makes the muxer in a chain of steps, each needing the one before: load the library, find its
 * export, get a factory, set the output, create the muxer. A step that fails writes its reason to
 * *error and returns an empty reference. SetSegmentLimits then works on such a muxer through a
 * second interface, and does nothing unless a limit was given.
 */
#include "muxer_library.h"

#include <cmath>
#include <cstring>

#include "engine_library.h"
#include "runtime_library.h"

namespace kelvo::record {

host::Ref<IMuxer> CreateOwnMuxer(int32_t muxerType, const std::u16string& path, std::string* error) {
  const std::string library = RuntimeLibraryFile("ObjBroker.dll");
  // Loaded for the rest of the process, as the engine keeps it.
  std::string why;
  void* handle = LoadBesideProgram("ObjBroker.dll", &why);
  if (!handle) {
    *error = "cannot load the component library " + why;
    return {};
  }
  void* symbol = FindExport(handle, "QvCreateInstance");
  if (!symbol) {
    *error = "the component library " + library + " has no QvCreateInstance";
    return {};
  }
  QvCreateInstanceFn create;
  std::memcpy(&create, &symbol, sizeof create);  // data to function pointer, as POSIX and Windows allow
  host::Ref<IMuxerFactory> factory;
  HRESULT result = create(&CLSID_MuxerFactory, nullptr, 1, &IID_IMuxerFactory, factory.PutVoid());
  if (result != S_OK || !factory) {
    *error = "the component library made no muxer factory: " + DescribeResult(result);
    return {};
  }
  // The output is set on the factory before CreateMuxer, which takes no path or type of its own.
  result = factory->SetOutput(muxerType, reinterpret_cast<const KelvoChar*>(path.c_str()));
  host::Ref<IMuxer> muxer;
  // Skipped when SetOutput failed, so that result still holds the first failure for the message
  // below.
  if (result == S_OK) result = factory->CreateMuxer(muxer.Put());
  if (result != S_OK || !muxer) {
    *error = "the muxer factory made no muxer: " + DescribeResult(result);
    return {};
  }
  return muxer;
}

bool SetSegmentLimits(IMuxer* muxer, const RecordOptions& options, std::string* error) {
  if (!options.segmentSeconds && !options.segmentMegabytes) return true;
  host::Ref<IMuxerSegments> segments;
  if (muxer->QueryInterface(IID_IMuxerSegments, segments.PutVoid()) != S_OK || !segments) {
    *error = "the muxer cannot split a recording into parts";
    return false;
  }
  // Seconds become units of 100 ns: 0.5 s gives 5,000,000. A limit that was not given is passed as
  // 0.
  const auto maxDuration = static_cast<int64_t>(std::llround(options.segmentSeconds.value_or(0.0) * 1e7));
  const auto maxBytes = static_cast<int64_t>(std::llround(options.segmentMegabytes.value_or(0.0) * 1e6));
  const HRESULT result = segments->SetSegmentLimits(maxDuration, maxBytes);
  if (result != S_OK) {
    *error = "the muxer refused the part limits: " + DescribeResult(result);
    return false;
  }
  return true;
}

}  // namespace kelvo::record
