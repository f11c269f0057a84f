// The engine library's one export.
#include "com/class_factory.h"

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
  return kelvo::com::GetClassObject(classId, iid, out);
}
