// Every interface part of an object built on CUnknown shares one count and
// one lookup, and the counts and results follow the component rules.
#include <gtest/gtest.h>

#include "com/unknown.h"
#include "common/com_ptr.h"
#include "kelvo/identifiers.h"

namespace {

// Made-up identifiers that differ from each other and from the real ones; the third is answered by
// no class here.
constexpr GUID IID_IFirstPart = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID IID_ISecondPart = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID IID_INotAnswered = {0x33333333, 0x3333, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}};

struct IFirstPart : public IUnknown {
  virtual int First() = 0;
};
struct ISecondPart : public IUnknown {
  virtual int Second() = 0;
};

// Has a separate IUnknown base for each interface, so the parts have different addresses and
// tables while the count lives once in CUnknown.
class CTwoParts final : public scombase::CUnknown, public IFirstPart, public ISecondPart {
 public:
  // The flag belongs to the test and must outlive the object, because the destructor writes
  // through the pointer.
  explicit CTwoParts(bool* destroyed) : destroyed_(destroyed) {}
  ~CTwoParts() override { *destroyed_ = true; }

  // Routes the IUnknown methods of both parts to the Inner methods, which is what makes them share
  // one count and one lookup.
  SCOMBASE_FORWARD_IUNKNOWN
  HRESULT InnerQueryInterface(REFIID iid, void** out) noexcept override {
    // The cast matters: out is a void pointer, so it must receive the address of that very part.
    // Passing plain this would give the caller the wrong function table.
    if (kelvo::SameGuid(iid, IID_IFirstPart)) return AnswerInterface(static_cast<IFirstPart*>(this), out);
    if (kelvo::SameGuid(iid, IID_ISecondPart)) return AnswerInterface(static_cast<ISecondPart*>(this), out);
    // Whatever is not its own goes to the base, which answers IUnknown and refuses the rest.
    return CUnknown::InnerQueryInterface(iid, out);
  }
  int First() override { return 1; }
  int Second() override { return 2; }

 private:
  bool* destroyed_;
};

// Creator's reference taken, as every creator in the system does.
CTwoParts* Make(bool* destroyed) {
  // A new object starts with a count of 0, so without this AddRef the first balanced pair of calls
  // would destroy it.
  auto* object = new CTwoParts(destroyed);
  object->InnerAddRef();
  return object;
}

}  // namespace

TEST(CUnknown, CountsFromOneAndDestroysAtZero) {
  bool destroyed = false;
  auto* object = new CTwoParts(&destroyed);
  EXPECT_EQ(object->InnerAddRef(), 1u) << "the first AddRef on a new object gives 1";
  EXPECT_EQ(object->InnerAddRef(), 2u);
  EXPECT_EQ(object->InnerRelease(), 1u);
  EXPECT_FALSE(destroyed);
  // The object deletes itself inside this call; from here on only the flag may be read.
  EXPECT_EQ(object->InnerRelease(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(CUnknown, AnswersItsOwnIdsAndIUnknownButNothingElse) {
  bool destroyed = false;
  CTwoParts* object = Make(&destroyed);
  const struct {
    const GUID* iid;
    bool answered;
  } cases[] = {
      {&kelvo::IID_IUnknown, true}, {&IID_IFirstPart, true},       {&IID_ISecondPart, true},
      {&IID_INotAnswered, false},   {&kelvo::IID_IKelvoEx, false}, {&kelvo::IID_IClassFactory, false},
  };
  // Each entry is a different IUnknown pointer to the same object. The cast through a named part
  // is needed because a direct conversion to IUnknown would be ambiguous.
  IUnknown* parts[] = {static_cast<IFirstPart*>(object), static_cast<ISecondPart*>(object), object->InnerUnknown()};
  for (IUnknown* part : parts) {
    for (const auto& c : cases) {
      // Starts non-null so that a refusal which forgets to write null is noticed.
      void* out = reinterpret_cast<void*>(0x1);
      const HRESULT result = part->QueryInterface(*c.iid, &out);
      if (c.answered) {
        EXPECT_EQ(result, S_OK);
        ASSERT_NE(out, nullptr);
        // Gives back the reference that the successful query took; one missed here would keep the
        // release at the end from reaching 0.
        static_cast<IUnknown*>(out)->Release();
      } else {
        EXPECT_EQ(result, E_NOINTERFACE);
        EXPECT_EQ(out, nullptr) << "an unsupported id writes null";
      }
      EXPECT_EQ(part->QueryInterface(*c.iid, nullptr), E_POINTER) << "a null out pointer is refused for any id";
    }
  }
  EXPECT_EQ(object->InnerRelease(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(CUnknown, EveryPartGivesTheSameIUnknownTheInnerUnknown) {
  bool destroyed = false;
  CTwoParts* object = Make(&destroyed);
  IUnknown* parts[] = {static_cast<IFirstPart*>(object), static_cast<ISecondPart*>(object)};
  for (IUnknown* part : parts) {
    void* unknown = nullptr;
    ASSERT_EQ(part->QueryInterface(kelvo::IID_IUnknown, &unknown), S_OK);
    // The parts themselves have different addresses, so this holds only if both lookups end at the
    // same inner pointer.
    EXPECT_EQ(unknown, object->InnerUnknown());
    static_cast<IUnknown*>(unknown)->Release();
  }
  object->InnerRelease();
}

// Every AddRef is matched through the other part. With a count per part, the second value would
// not be 1 and the object would die at the wrong time.
TEST(CUnknown, AddRefThroughOnePartAndReleaseThroughAnotherBalance) {
  bool destroyed = false;
  CTwoParts* object = Make(&destroyed);
  IFirstPart* first = object;
  ISecondPart* second = object;
  EXPECT_EQ(first->AddRef(), 2u);
  EXPECT_EQ(second->Release(), 1u);
  EXPECT_EQ(second->AddRef(), 2u);
  EXPECT_EQ(first->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(ComPtr, HoldsOneReferenceAndReleasesItWhenReplaced) {
  bool destroyed = false;
  CTwoParts* object = Make(&destroyed);
  {
    kelvo::ComPtr<IFirstPart> held(static_cast<IFirstPart*>(object));
    // The returned count is the measurement: 1 from Make, 1 from held and 1 from this call give 3.
    // The next line takes the probe back.
    EXPECT_EQ(object->InnerAddRef(), 3u);
    object->InnerRelease();
    kelvo::ComPtr<IFirstPart> copy = held;
    // A move hands the reference over instead of adding one, so copy is empty afterwards and only
    // held and moved own references.
    kelvo::ComPtr<IFirstPart> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved->First(), 1);
    // Drops moved's reference early; held drops its own at the end of the scope, leaving the
    // creator's as the last.
    moved.Reset();
  }
  EXPECT_EQ(object->InnerRelease(), 0u);
  EXPECT_TRUE(destroyed);
}
