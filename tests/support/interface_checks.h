// The interface lookup that every component object must get right, checked
// over a table: a refused id gives E_NOINTERFACE and a null pointer; an
// answered one gives S_OK, leads back to the object's one IUnknown and,
// once given back, leaves the count where it was; a null out pointer gives
// E_POINTER.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "kelvo/identifiers.h"

namespace kelvo::test {

struct InterfaceCase {
  const GUID* iid;
  bool answered;
  // When set, the answer must be exactly this pointer.
  const void* exactAnswer = nullptr;
};

inline void ExpectInterfaces(IUnknown* object, IUnknown* identity, ULONG count,
                             std::initializer_list<InterfaceCase> cases) {
  for (const InterfaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "interface " << std::hex << c.iid->Data1);
    void* out = reinterpret_cast<void*>(1);
    const HRESULT result = object->QueryInterface(*c.iid, &out);
    if (!c.answered) {
      EXPECT_EQ(result, E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_EQ(result, S_OK);
    ASSERT_NE(out, nullptr);
    if (c.exactAnswer) {
      EXPECT_EQ(out, c.exactAnswer);
    }
    auto* part = static_cast<IUnknown*>(out);
    void* unknown = nullptr;
    ASSERT_EQ(part->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, identity) << "one object behind every part";
    static_cast<IUnknown*>(unknown)->Release();
    EXPECT_EQ(part->Release(), count) << "every reference given back";
    EXPECT_EQ(object->QueryInterface(*c.iid, nullptr), E_POINTER);
  }
}

}  // namespace kelvo::test
