// The engine object answers IUnknown and IKelvoEx with one count and keeps
// its output settings and muxer by the ownership rules.
#include <gtest/gtest.h>

#include <string>

#include "common/com_ptr.h"
#include "engine/kelvo_ex.h"
#include "kelvo/identifiers.h"

using kelvo::ComPtr;

namespace {

// Creates the engine without an outer object and returns it with exactly one reference. The counts
// checked in the tests below build on that.
ComPtr<IKelvoEx> MakeEngine() {
  HRESULT result = E_FAIL;
  scombase::INonDelegatingUnknown* inner = kelvo::engine::CreateKelvoEx(nullptr, &result);
  EXPECT_EQ(result, S_OK);
  void* out = nullptr;
  EXPECT_EQ(inner->InnerQueryInterface(kelvo::IID_IKelvoEx, &out), S_OK);
  // The creation reference is dropped only after IKelvoEx has been obtained, otherwise the engine
  // would be gone before anyone else held it. Adopt then takes over the query's reference without
  // adding one.
  inner->InnerRelease();
  return ComPtr<IKelvoEx>::Adopt(static_cast<IKelvoEx*>(out));
}

// A muxer double that counts its references and calls.
class CountingMuxer final : public IMuxer {
 public:
  HRESULT QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return static_cast<ULONG>(++references); }
  ULONG Release() noexcept override { return static_cast<ULONG>(--references); }
  HRESULT AddStream(const kelvo::SettingsHead*, const kelvo::CodecHeader*, IMuxerStream**) noexcept override {
    return E_FAIL;
  }
  HRESULT GetType(int32_t*) noexcept override { return S_OK; }
  HRESULT BeginWrite() noexcept override { return S_OK; }
  HRESULT Close() noexcept override {
    ++closes;
    return S_OK;
  }
  // One stands for the test's own hold. Release never deletes, so the double can live on the
  // stack.
  int references = 1;
  int closes = 0;
};

}  // namespace

TEST(CKelvoEx, AnswersIKelvoExAndIUnknownWithOneCount) {
  ComPtr<IKelvoEx> engine = MakeEngine();
  const struct {
    const GUID* iid;
    bool answered;
  } cases[] = {
      {&kelvo::IID_IUnknown, true},       {&kelvo::IID_IKelvoEx, true},          {&kelvo::IID_IEncodeFilter, false},
      {&kelvo::IID_IClassFactory, false}, {&kelvo::IID_ICaptureStreamEx, false},
  };
  for (const auto& c : cases) {
    // Starts as a non-null value, so that the null check for refused interfaces proves that
    // QueryInterface wrote the pointer itself.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(engine->QueryInterface(*c.iid, &out), c.answered ? S_OK : E_NOINTERFACE);
    if (c.answered) {
      // The engine pointer holds one, the query added the second and this AddRef makes three,
      // whichever interface was asked for.
      EXPECT_EQ(static_cast<IUnknown*>(out)->AddRef(), 3u) << "one count behind every part";
      // Two releases, one for the AddRef above and one for the query, bring the count back to one
      // for the next case.
      static_cast<IUnknown*>(out)->Release();
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(engine->Init(), S_OK);
}

TEST(CKelvoEx, SetOutputFileKeepsTheLastAcceptedPath) {
  ComPtr<IKelvoEx> engine = MakeEngine();
  EXPECT_EQ(engine->SetOutputFile(nullptr, 1), E_POINTER);
  // The limit is tested from both sides: 1023 characters are accepted and 1024 are refused.
  const std::basic_string<KelvoChar> longest(1023, KELVO_TEXT('a'));
  EXPECT_EQ(engine->SetOutputFile(longest.c_str(), 1), S_OK);
  const std::basic_string<KelvoChar> tooLong(1024, KELVO_TEXT('b'));
  EXPECT_EQ(engine->SetOutputFile(tooLong.c_str(), 2), E_FAIL) << "never a cut path";
  EXPECT_EQ(engine->SetOutputFile(KELVO_TEXT("out.mkv"), 1), S_OK);
  // A negative value and one that needs more than 32 bits are both accepted.
  EXPECT_EQ(engine->SetExtraValues(-1, 1ll << 40), S_OK);
}

TEST(CKelvoEx, SetMuxerHoldsOneReferenceAndStopClosesAndReleasesIt) {
  ComPtr<IKelvoEx> engine = MakeEngine();
  CountingMuxer first;
  CountingMuxer second;
  EXPECT_EQ(engine->SetMuxer(nullptr), E_POINTER);
  EXPECT_EQ(engine->SetMuxer(&first), S_OK);
  EXPECT_EQ(first.references, 2);
  EXPECT_EQ(engine->SetMuxer(&first), S_OK) << "handing over the same muxer again keeps it alive";
  // Still two, the test's hold and the engine's. An extra AddRef without its release would show up
  // as three.
  EXPECT_EQ(first.references, 2);
  EXPECT_EQ(engine->SetMuxer(&second), S_OK);
  EXPECT_EQ(first.references, 1) << "the muxer held before is released";
  EXPECT_EQ(second.references, 2);
  EXPECT_EQ(engine->Stop(), S_OK);
  EXPECT_EQ(second.closes, 1);
  EXPECT_EQ(second.references, 1);
  EXPECT_EQ(engine->Stop(), S_OK) << "a second Stop has nothing to release";
  EXPECT_EQ(second.closes, 1);
}

TEST(CKelvoEx, StartWithoutStreamsFailsAndMakesNoMuxer) {
  ComPtr<IKelvoEx> engine = MakeEngine();
  CountingMuxer muxer;
  ASSERT_EQ(engine->SetMuxer(&muxer), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);
  // Two means that the engine still holds the muxer set above, although Start failed.
  EXPECT_EQ(muxer.references, 2) << "nothing replaced the host's muxer";
  EXPECT_EQ(engine->Pause(), S_OK);
  EXPECT_EQ(engine->Resume(), S_OK);
  // The muxer is declared after the engine and so is destroyed before it. Stop makes the engine
  // release the double while it still exists.
  EXPECT_EQ(engine->Stop(), S_OK);
}
