// The muxer factory, muxer and muxer streams answer exactly their
// interfaces, keep one reference count each, a stream keeps its muxer
// alive, and CreateMuxer refuses unknown types and a missing path.
#include <gtest/gtest.h>

#include "common/text.h"
#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

// One row of an interface table: answered says whether QueryInterface must hand the interface out
// or refuse it.
struct InterfaceCase {
  const GUID* iid;
  const char* name;
  bool answered;
};

// Checks the table, then the IUnknown rules. Each reference gained here is released again, so the
// caller can test the exact count afterwards.
void ExpectInterfaces(IUnknown* object, std::initializer_list<InterfaceCase> table) {
  for (const InterfaceCase& entry : table) {
    // Starts as a non-null value, so the null check below proves that a refusal clears the
    // pointer.
    void* answer = reinterpret_cast<void*>(0x1);
    const HRESULT result = object->QueryInterface(*entry.iid, &answer);
    EXPECT_EQ(result == S_OK, entry.answered) << entry.name;
    if (entry.answered) {
      ASSERT_NE(answer, nullptr) << entry.name;
      // A successful QueryInterface adds a reference. COM interfaces derive from IUnknown, so the
      // answer can be released through it whatever its type.
      static_cast<IUnknown*>(answer)->Release();
    } else {
      EXPECT_EQ(result, E_NOINTERFACE) << entry.name;
      EXPECT_EQ(answer, nullptr) << entry.name;
    }
  }
  // COM identity: asking for IUnknown twice must give the same pointer, as callers compare these
  // to tell whether two interfaces belong to one object.
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(object->QueryInterface(kelvo::IID_IUnknown, &first), S_OK);
  ASSERT_EQ(object->QueryInterface(kelvo::IID_IUnknown, &second), S_OK);
  EXPECT_EQ(first, second) << "one identity";
  static_cast<IUnknown*>(first)->Release();
  static_cast<IUnknown*>(second)->Release();
  EXPECT_EQ(object->QueryInterface(kelvo::IID_IUnknown, nullptr), E_POINTER);
}

// After the checks the caller holds its one reference again.
void ExpectOwnCount(IUnknown* object, ULONG held) {
  // AddRef and Release return the new count. With held 1 the four calls give 2, 3, 2 and 1, which
  // leaves the object as it was.
  EXPECT_EQ(object->AddRef(), held + 1);
  EXPECT_EQ(object->AddRef(), held + 2);
  EXPECT_EQ(object->Release(), held + 1);
  EXPECT_EQ(object->Release(), held);
}

// Goes from factory to muxer to stream. Each table mixes in interfaces of the other objects, to
// show that none answers for its neighbour.
TEST(MuxerObjects, EachAnswersItsInterfacesAndCountsItsReferences) {
  ScratchFolder folder;
  ComPtr<IMuxerFactory> factory = CreateFactory();
  ASSERT_TRUE(factory);
  ExpectInterfaces(factory.Get(), {{&kelvo::IID_IMuxerFactory, "IMuxerFactory", true},
                                   {&kelvo::IID_IMuxerStreamProperty, "IMuxerStreamProperty", false},
                                   {&kelvo::IID_IEncoderConfigList, "IEncoderConfigList", false},
                                   {&kelvo::IID_IKelvoEx, "IKelvoEx", false}});
  ExpectOwnCount(factory.Get(), 1);

  const std::string path = (folder / "objects.mkv").string();
  ComPtr<IMuxer> muxer = CreateMuxer(1, path);
  ASSERT_TRUE(muxer);
  ExpectInterfaces(muxer.Get(), {{&kelvo::IID_IMuxerFactory, "IMuxerFactory", false},
                                 {&kelvo::IID_IMuxerStatus, "IMuxerStatus", true},
                                 {&kelvo::IID_IMuxerLiveOutput, "IMuxerLiveOutput", true},
                                 {&kelvo::IID_IMuxerSegments, "IMuxerSegments", true},
                                 {&kelvo::IID_IMuxerStreamProperty, "IMuxerStreamProperty", false}});
  // Must come before AddStream, because the stream takes a reference on the muxer and the count is
  // then 2.
  ExpectOwnCount(muxer.Get(), 1);

  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), AudioHead(kPcm, 8000, 1));
  ASSERT_TRUE(stream);
  ExpectInterfaces(stream.Get(), {{&kelvo::IID_IMuxerStreamProperty, "IMuxerStreamProperty", true},
                                  {&kelvo::IID_IMuxerFactory, "IMuxerFactory", false},
                                  {&kelvo::IID_IMuxerStatus, "IMuxerStatus", false},
                                  {&kelvo::IID_IMuxerLiveOutput, "IMuxerLiveOutput", false},
                                  {&kelvo::IID_IEncodeFilter, "IEncodeFilter", false}});
  ExpectOwnCount(stream.Get(), 1);
  ExpectOwnCount(muxer.Get(), 2);  // the stream holds the other one
}

// Drops the muxer before any sample is written, so the writing and the closing of the file depend
// on the stream's reference alone.
TEST(MuxerObjects, StreamKeepsItsMuxerAliveAndTheLastReleaseFinishesTheFile) {
  ScratchFolder folder;
  const std::filesystem::path path = folder / "held.mkv";
  ComPtr<IMuxer> muxer = CreateMuxer(1, path.string());
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), AudioHead(kPcm, 8000, 1));
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  // Detach gives up the pointer without releasing it, and the explicit Release then returns the
  // count that is left: 1, held by the stream.
  EXPECT_EQ(muxer.Detach()->Release(), 1u) << "the stream still holds the muxer";

  constexpr int kBlocks = 25;
  for (int i = 0; i < kBlocks; ++i) {
    // Each block is 800 samples at 8000 a second, or 0.1 s. Block 24 starts at 2.4 s, and the 25
    // blocks together last the 2.5 s checked below.
    const Bytes block = PcmBlock(800, 1, i * 800);
    kelvo::SampleRecord sample = Sample(block, TimeOf(int64_t{i} * 800, 8000));
    ASSERT_EQ(stream->WriteSample(&sample, 0), S_OK) << "block " << i;
  }
  stream.Reset();  // the muxer goes with it and closes its file

  const Probe probe = RunFfprobe(path);
  // ffprobe must be able to read the file although the test never calls Close.
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.PacketsOf(0).size(), static_cast<size_t>(kBlocks));
  EXPECT_NEAR(probe.Number(probe.format, "duration"), 2.5, 0.05);
}

// A type number and whether CreateMuxer is to make a muxer for it.
struct TypeCase {
  int32_t type;
  bool made;
};

class MuxerTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(MuxerTypeTest, CreateMuxerMakesOnlyTheThreeTypes) {
  ScratchFolder folder;
  ComPtr<IMuxerFactory> factory = CreateFactory();
  ASSERT_TRUE(factory);
  const kelvo::common::KString path = kelvo::common::FromUtf8((folder / "typed.out").string());
  // SetOutput takes any type, even 99 or -1; the refusal comes from CreateMuxer.
  ASSERT_EQ(factory->SetOutput(GetParam().type, path.c_str()), S_OK);
  // A non-null start value shows that a failed call sets the pointer to null.
  IMuxer* muxer = reinterpret_cast<IMuxer*>(0x1);
  const HRESULT result = factory->CreateMuxer(&muxer);
  if (!GetParam().made) {
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(muxer, nullptr);
    return;
  }
  ASSERT_EQ(result, S_OK);
  ASSERT_NE(muxer, nullptr);
  int32_t reported = 0;
  EXPECT_EQ(muxer->GetType(&reported), S_OK);
  EXPECT_EQ(reported, GetParam().type);
  // The count falls to 0, so neither the factory nor GetType has kept a reference to the muxer.
  EXPECT_EQ(muxer->Release(), 0u);
}

// Covers the three valid types, the neighbours on both sides (0 and 4), a negative number and a
// large one.
INSTANTIATE_TEST_SUITE_P(Values, MuxerTypeTest,
                         testing::Values(TypeCase{1, true}, TypeCase{2, true}, TypeCase{3, true}, TypeCase{0, false},
                                         TypeCase{4, false}, TypeCase{-1, false}, TypeCase{99, false}));

// Tells two kinds of failure apart: a missing output path is E_FAIL when the muxer is made, while
// a null argument is E_POINTER at once. SetOutput has not succeeded on this factory, so there is
// no path to fall back on.
TEST(MuxerObjects, CreateMuxerWithoutAnOutputPathFails) {
  ComPtr<IMuxerFactory> factory = CreateFactory();
  ASSERT_TRUE(factory);
  IMuxer* muxer = nullptr;
  EXPECT_EQ(factory->CreateMuxer(&muxer), E_FAIL);
  EXPECT_EQ(muxer, nullptr);
  EXPECT_EQ(factory->SetOutput(1, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateMuxer(nullptr), E_POINTER);
}

// BrokerCreateInstance returns the function that the second pair of parentheses calls. The refused
// interface must also clear the pointer, hence its non-null start value.
TEST(MuxerObjects, BrokerMakesTheFactoryOnlyForItsInterface) {
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(BrokerCreateInstance()(&kelvo::CLSID_MuxerFactory, nullptr, 1, &kelvo::IID_IEncoderConfigList, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(BrokerCreateInstance()(&kelvo::CLSID_MuxerFactory, nullptr, 1, &kelvo::IID_IUnknown, &object), S_OK);
  ASSERT_NE(object, nullptr);
  // The caller held the one reference, so this Release destroys the factory.
  EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
}

TEST(MuxerObjects, PropertyIdZeroIsTheOnlyOneTaken) {
  ScratchFolder folder;
  ComPtr<IMuxer> muxer = CreateMuxer(1, (folder / "property.mkv").string());
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), DataHead(kelvo::fourcc::kKeyboard));
  ComPtr<IMuxerStreamProperty> property;
  // The property interface is reached from the stream by QueryInterface, and the ComPtr releases
  // that reference at the end.
  ASSERT_EQ(stream->QueryInterface(kelvo::IID_IMuxerStreamProperty, property.ReleaseAndGetVoidAddress()), S_OK);
  kelvo::StreamProperty record{};
  record.streamId = 5;
  EXPECT_EQ(property->SetProperty(0, &record), S_OK);
  // The same record was accepted under id 0, so the refusal is due to the id.
  EXPECT_EQ(property->SetProperty(1, &record), E_NOTIMPL);
  EXPECT_EQ(property->SetProperty(0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace muxer_test
