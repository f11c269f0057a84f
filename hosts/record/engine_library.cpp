#include "engine_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kelvo::record {

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string full(path, static_cast<size_t>(length));
  const size_t slash = full.rfind('/');
  return slash == std::string::npos ? "." : full.substr(0, slash);
}

std::string DescribeResult(HRESULT result) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(result));
  const char* name = nullptr;
  switch (result) {
    case S_OK: name = "S_OK"; break;
    case S_FALSE: name = "S_FALSE"; break;
    case E_NOTIMPL: name = "E_NOTIMPL, not implemented"; break;
    case E_NOINTERFACE: name = "E_NOINTERFACE"; break;
    case E_POINTER: name = "E_POINTER"; break;
    case E_FAIL: name = "E_FAIL"; break;
    case E_OUTOFMEMORY: name = "E_OUTOFMEMORY"; break;
    case CLASS_E_CLASSNOTAVAILABLE: name = "CLASS_E_CLASSNOTAVAILABLE"; break;
    default: break;
  }
  return name ? std::string(hex) + " (" + name + ")" : std::string(hex);
}

std::unique_ptr<EngineLibrary> EngineLibrary::Load(std::string* error) {
  const std::string path = ProgramDirectory() + "/libkelvo.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    *error = "cannot load the engine " + path + ": " + dlerror();
    return nullptr;
  }
  void* symbol = dlsym(library, "DllGetClassObject");
  if (!symbol) {
    *error = "the engine " + path + " has no DllGetClassObject";
    return nullptr;
  }
  DllGetClassObjectFn function;
  std::memcpy(&function, &symbol, sizeof function);  // data to function pointer, as POSIX allows
  return std::unique_ptr<EngineLibrary>(new EngineLibrary(function));
}

EngineLibrary::EngineLibrary(DllGetClassObjectFn getClassObject) : getClassObject_(getClassObject) {}

host::Ref<IKelvoEx> EngineLibrary::CreateEngine(std::string* error) const {
  host::Ref<IClassFactory> factory;
  HRESULT result = getClassObject_(CLSID_KelvoEx, IID_IClassFactory, factory.PutVoid());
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
