// The component-object vocabulary shared with host programs: GUID, HRESULT,
// IUnknown, IClassFactory and the result codes, plus the UTF-16 text type.
// On Windows these come from the platform headers; elsewhere they are
// declared here with the same binary layout.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(_WIN32)

#include <windows.h>
#include <unknwn.h>

// UTF-16 code unit of every text that crosses the engine's boundary.
typedef wchar_t KelvoChar;
#define KELVO_TEXT(literal) L##literal

#else  // POSIX

typedef char16_t KelvoChar;
#define KELVO_TEXT(literal) u##literal

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef int32_t BOOL;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

#define S_OK ((HRESULT)0x00000000)
#define S_FALSE ((HRESULT)0x00000001)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IClassFactory : public IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

#endif

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(KelvoChar) == 2, "text is UTF-16");
static_assert(sizeof(HRESULT) == 4, "result codes are 32-bit");

namespace kelvo {

// Identifiers are compared in all 16 bytes, as two 64-bit halves.
inline bool SameGuid(const GUID& a, const GUID& b) noexcept {
  uint64_t ha[2];
  uint64_t hb[2];
  std::memcpy(ha, &a, sizeof ha);
  std::memcpy(hb, &b, sizeof hb);
  return ha[0] == hb[0] && ha[1] == hb[1];
}

}  // namespace kelvo
