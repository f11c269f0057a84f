/*
 * Loads the engine library, finds its class factory entry point and creates engine objects through
 * it. Load must succeed first, because the EngineLibrary it returns carries the function pointer
 * that CreateEngine calls. Both steps return null on failure and put the reason in the caller's
 * error string, with DescribeResult turning result codes into text.
 */
#include "engine_library.h"

#include <cstdio>
#include <cstring>

#include "runtime_library.h"

namespace kelvo::record {

// Codes outside the switch are shown as the bare number. The cast to unsigned makes failures,
// which are negative, print as eight hex digits: E_NOTIMPL gives "0x80004001 (E_NOTIMPL, not
// implemented)".
std::string DescribeResult(HRESULT result) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(result));
  const char* name = nullptr;
  switch (result) {
    case S_OK:
      name = "S_OK";
      break;
    case S_FALSE:
      name = "S_FALSE";
      break;
    case E_NOTIMPL:
      name = "E_NOTIMPL, not implemented";
      break;
    case E_NOINTERFACE:
      name = "E_NOINTERFACE";
      break;
    case E_POINTER:
      name = "E_POINTER";
      break;
    case E_FAIL:
      name = "E_FAIL";
      break;
    case E_INVALIDARG:
      name = "E_INVALIDARG, invalid argument";
      break;
    case E_OUTOFMEMORY:
      name = "E_OUTOFMEMORY";
      break;
    case CLASS_E_CLASSNOTAVAILABLE:
      name = "CLASS_E_CLASSNOTAVAILABLE";
      break;
    default:
      break;
  }
  return name ? std::string(hex) + " (" + name + ")" : std::string(hex);
}

std::unique_ptr<EngineLibrary> EngineLibrary::Load(std::string* error) {
  std::string why;
  void* library = LoadBesideProgram("kelvo.dll", &why);
  if (!library) {
    *error = "cannot load the engine " + why;
    return nullptr;
  }
  void* symbol = FindExport(library, "DllGetClassObject");
  if (!symbol) {
    *error = "the engine " + RuntimeLibraryFile("kelvo.dll") + " has no DllGetClassObject";
    return nullptr;
  }
  DllGetClassObjectFn function;
  std::memcpy(&function, &symbol, sizeof function);  // data to function pointer, as POSIX and Windows allow
  // Only the function pointer is kept, not the library handle; it stays valid because the library
  // is never unloaded.
  return std::unique_ptr<EngineLibrary>(new EngineLibrary(function));
}

EngineLibrary::EngineLibrary(DllGetClassObjectFn getClassObject) : getClassObject_(getClassObject) {}

host::Ref<IKelvoEx> EngineLibrary::CreateEngine(std::string* error) const {
  host::Ref<IClassFactory> factory;
  HRESULT result = getClassObject_(CLSID_KelvoEx, IID_IClassFactory, factory.PutVoid());
  // Any result but S_OK is refused, even other success codes such as S_FALSE, and so is S_OK with
  // a null pointer. In that last case the message ends in "0x00000000 (S_OK)".
  if (result != S_OK || !factory) {
    *error = "the engine gave no class factory: " + DescribeResult(result);
    return {};
  }
  host::Ref<IKelvoEx> engine;
  result = factory->CreateInstance(nullptr, IID_IKelvoEx, engine.PutVoid());
  if (result != S_OK || !engine) {
    *error = "the engine object could not be created: " + DescribeResult(result);
    return {};
  }
  return engine;
}

}  // namespace kelvo::record
