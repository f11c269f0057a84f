// The engine library's one export.
#include "engine/class_table.h"

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
  return kelvo::engine::GetClassObject(classId, iid, out);
}
