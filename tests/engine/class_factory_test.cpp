// The class object export and CFactory hand out engines by the rules of the
// component model: interface checks first, class lookup, aggregation refused,
// a failed query destroys the new object, lock count balanced.
#include <gtest/gtest.h>

#include "com/module_state.h"
#include "common/com_ptr.h"
#include "engine/class_table.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"

using kelvo::ComPtr;
using kelvo::engine::GetClassObject;

namespace {
// Follows the path a host takes: GetClassObject gives a class factory, the factory creates an
// engine, and QueryInterface moves between the engine's interfaces. Each step is checked by its
// result code, by what happened to the out pointer, and by the counts that AddRef and Release
// return. The CFactory tests get their factory from EngineFactory, while the GetClassObject tests
// handle raw pointers so that they can watch the count fall to 0.
constexpr GUID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
// A marker that is compared but not dereferenced. It tells an out pointer that was left alone from
// one that was set to null, and both outcomes are expected below, depending on the call.
void* const kUntouched = reinterpret_cast<void*>(0x5A5A);

// The factory arrives carrying one reference, which is handed to the ComPtr through Adopt. The
// check is an EXPECT because a gtest ASSERT returns without a value and cannot be used in a
// function that returns one.
ComPtr<IClassFactory> EngineFactory() {
  void* out = nullptr;
  EXPECT_EQ(GetClassObject(kelvo::CLSID_KelvoEx, kelvo::IID_IClassFactory, &out), S_OK);
  return ComPtr<IClassFactory>::Adopt(static_cast<IClassFactory*>(out));
}
}  // namespace

TEST(GetClassObject, AnswersWithAFactoryHoldingOneReference) {
  for (const GUID* iid : {&kelvo::IID_IClassFactory, &kelvo::IID_IUnknown}) {
    void* out = nullptr;
    ASSERT_EQ(GetClassObject(kelvo::CLSID_KelvoEx, *iid, &out), S_OK);
    auto* factory = static_cast<IClassFactory*>(out);
    // The AddRef result of 2 proves that the caller was given exactly one reference; the two
    // releases then give back both, and the factory must not be used after the second.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u) << "a release that leaves references returns the count";
    EXPECT_EQ(factory->Release(), 0u) << "the last release returns 0";
  }
}

// The known and the unknown class get the same E_NOINTERFACE. Were the class looked up first, the
// unknown one would answer CLASS_E_CLASSNOTAVAILABLE instead.
TEST(GetClassObject, RefusesOtherInterfacesBeforeLookingAtTheClass) {
  for (const GUID* classId : {&kelvo::CLSID_KelvoEx, &kUnknownClass}) {
    void* out = kUntouched;
    EXPECT_EQ(GetClassObject(*classId, kelvo::IID_IKelvoEx, &out), E_NOINTERFACE);
    EXPECT_EQ(out, kUntouched);
  }
}

TEST(GetClassObject, UnknownClassIsNotAvailableAndLeavesTheOutPointer) {
  void* out = kUntouched;
  EXPECT_EQ(GetClassObject(kUnknownClass, kelvo::IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, kUntouched);
  EXPECT_EQ(GetClassObject(kelvo::CLSID_KelvoEx, kelvo::IID_IClassFactory, nullptr), E_POINTER);
}

TEST(CFactory, QueryInterfaceAnswersUnknownAndClassFactoryOnly) {
  ComPtr<IClassFactory> factory = EngineFactory();
  for (const GUID* iid : {&kelvo::IID_IUnknown, &kelvo::IID_IClassFactory}) {
    void* out = nullptr;
    ASSERT_EQ(factory->QueryInterface(*iid, &out), S_OK);
    EXPECT_EQ(out, factory.Get());
    // A successful query adds a reference, so it is returned here to keep the factory's count
    // balanced for the next round.
    static_cast<IUnknown*>(out)->Release();
  }
  void* out = kUntouched;
  EXPECT_EQ(factory->QueryInterface(kelvo::IID_IKelvoEx, &out), E_NOINTERFACE);
  // Unlike GetClassObject, which leaves the pointer as it was on refusal, the factory's
  // QueryInterface clears it.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->QueryInterface(kelvo::IID_IClassFactory, nullptr), E_POINTER);
}

TEST(CFactory, CreatesAnEngineThatTheCallerHoldsAlone) {
  ComPtr<IClassFactory> factory = EngineFactory();
  void* out = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, kelvo::IID_IKelvoEx, &out), S_OK);
  auto* engine = static_cast<IKelvoEx*>(out);
  EXPECT_EQ(engine->AddRef(), 2u);
  EXPECT_EQ(engine->Release(), 1u);
  EXPECT_EQ(engine->Release(), 0u);
}

TEST(CFactory, AggregationIsRefusedUnlessIUnknownIsAsked) {
  ComPtr<IClassFactory> factory = EngineFactory();
  ComPtr<IClassFactory> outer = EngineFactory();  // any IUnknown serves as an outer object
  void* out = kUntouched;
  // Refused before anything is written: the out pointer still holds the marker.
  EXPECT_EQ(factory->CreateInstance(outer.Get(), kelvo::IID_IKelvoEx, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, kUntouched);

  ASSERT_EQ(factory->CreateInstance(outer.Get(), kelvo::IID_IUnknown, &out), S_OK);
  auto* inner = static_cast<IUnknown*>(out);
  void* engine = nullptr;
  ASSERT_EQ(inner->QueryInterface(kelvo::IID_IKelvoEx, &engine), S_OK);
  // The component model requires one object to answer IUnknown queries with the same pointer every
  // time, whichever interface is asked, so comparing these pointers tests identity.
  void* unknownAgain = nullptr;
  ASSERT_EQ(static_cast<IKelvoEx*>(engine)->QueryInterface(kelvo::IID_IUnknown, &unknownAgain), S_OK);
  EXPECT_EQ(unknownAgain, inner) << "the engine stands alone: its own inner unknown, not the outer";
  // Both queries above added a reference. They are returned first, so that the final release of
  // the inner unknown is the last one and gives 0.
  static_cast<IUnknown*>(unknownAgain)->Release();
  static_cast<IKelvoEx*>(engine)->Release();
  EXPECT_EQ(inner->Release(), 0u);
}

TEST(CFactory, AFailedQueryDestroysTheNewObjectAndGivesNull) {
  ComPtr<IClassFactory> factory = EngineFactory();
  void* out = kUntouched;
  EXPECT_EQ(factory->CreateInstance(nullptr, kelvo::IID_IEncodeFilter, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, kelvo::IID_IKelvoEx, nullptr), E_POINTER);
}

TEST(CFactory, LockServerRaisesAndLowersTheModuleCount) {
  ComPtr<IClassFactory> factory = EngineFactory();
  // The count belongs to the whole module, so the test compares with the value it found rather
  // than with 0, and the unlock restores that value for tests that run later in the same process.
  const int32_t before = kelvo::com::ServerLockCount().load();
  EXPECT_EQ(factory->LockServer(1), S_OK);
  EXPECT_EQ(kelvo::com::ServerLockCount().load(), before + 1);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(kelvo::com::ServerLockCount().load(), before);
}
