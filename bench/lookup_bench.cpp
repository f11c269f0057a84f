// The cost of one FindEncoderInfo call over eight configured plug-in
// libraries: reading the configuration file, loading each library (already
// loaded after the first call, since libraries stay loaded), walking its
// table, and two log lines per library. References in the same run: the
// same lookup over one library, and the configuration list alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "adapters/component_library.h"
#include "com/module_state.h"
#include "common/com_ptr.h"
#include "common/text.h"
#include "kelvo/identifiers.h"
#include "plugin_fixture.h"
#include "plugins/find_encoder_info.h"
#include "ratio_reporter.h"

namespace {

using kelvo::test::PluginListing;

std::vector<PluginListing> EightLibraries() {
  using namespace kelvo::test;
  const std::vector<std::string> files = {kHeaderPairDouble, kHalfPairDouble,    kSingleHeaderDouble,
                                          kNoHeaderDouble,   kCreateFailsDouble, kDuplicateKeyDouble,
                                          kPcmDouble,        kHeaderPairDouble};
  std::vector<PluginListing> plugins;
  for (const std::string& file : files) plugins.push_back({file, {"C264", "AAC "}});
  return plugins;
}

void BM_FindEncoderInfoOverEightLibraries(benchmark::State& state) {
  kelvo::test::PluginFixture fixture(EightLibraries());
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::plugins::FindEncoderInfo(kelvo::fourcc::kSoftwareH264));
  if (!kelvo::plugins::FindEncoderInfo(kelvo::fourcc::kSoftwareH264)) state.SkipWithError("no record found");
}
BENCHMARK(BM_FindEncoderInfoOverEightLibraries);

void BM_FindEncoderInfoOverOneLibrary(benchmark::State& state) {
  kelvo::test::PluginFixture fixture({{kelvo::test::kHeaderPairDouble, {"C264"}}});
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::plugins::FindEncoderInfo(kelvo::fourcc::kSoftwareH264));
}
BENCHMARK(BM_FindEncoderInfoOverOneLibrary);

// Create the list, read the eight-library file, ask for the key, unload.
void BM_ConfigListOnly(benchmark::State& state) {
  kelvo::test::PluginFixture fixture(EightLibraries());
  const std::u8string file = fixture.ConfigFile().u8string();
  const kelvo::common::KString path = kelvo::common::FromUtf8(std::string(file.begin(), file.end()));
  const QvCreateInstanceFn create = kelvo::adapters::FindComponentLibrary();
  if (!create) {
    state.SkipWithError("no ObjBroker");
    return;
  }
  for (auto _ : state) {
    kelvo::ComPtr<IEncoderConfigList> list;
    create(&kelvo::CLSID_EncoderConfigList, nullptr, 1, &kelvo::IID_IEncoderConfigList,
           list.ReleaseAndGetVoidAddress());
    list->Load(path.c_str(), 2);
    int32_t count = 0;
    benchmark::DoNotOptimize(list->GetEntries(kelvo::fourcc::kSoftwareH264, &count));
    list->Unload();
  }
}
BENCHMARK(BM_ConfigListOnly);

// The lookup's log lines go to a file of this run, not the user's log.
std::filesystem::path UseTemporaryLog() {
  std::random_device random;
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kelvo-lookup-bench-" + std::to_string(random()) + ".log");
  const std::u8string text = file.u8string();
  kelvo::test::SetEnvironment("KELVO_LOG", std::string(text.begin(), text.end()));
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path log = UseTemporaryLog();
  kelvo::com::OnProcessAttach();
  benchmark::Initialize(&argc, argv);
  kelvo::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_FindEncoderInfoOverEightLibraries", "BM_FindEncoderInfoOverOneLibrary"},
      {"BM_FindEncoderInfoOverEightLibraries", "BM_ConfigListOnly"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(log, ignored);
  return 0;
}
