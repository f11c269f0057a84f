// ObjBroker's one export: makes the object of a class for an interface.
#include "broker_classes.h"
#include "kelvo/identifiers.h"

namespace {

// Pairs a class id with the function that makes its object; a further class needs only a row in
// kClasses.
struct BrokerClass {
  const GUID* classId;
  HRESULT (*create)(const GUID& iid, void** out) noexcept;
};

constexpr BrokerClass kClasses[] = {
    {&kelvo::CLSID_EncoderConfigList, &broker::CreateEncoderConfigList},
    {&kelvo::CLSID_MuxerFactory, &broker::CreateMuxerFactory},
};

}  // namespace

extern "C" HRESULT QvCreateInstance(const GUID* clsid, IUnknown* outer, uint32_t, const GUID* iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Comes after the out pointer is cleared, so from here on a refused call leaves null there.
  if (!clsid || !iid) return E_POINTER;
  if (outer) return CLASS_E_NOAGGREGATION;
  for (const BrokerClass& entry : kClasses) {
    // The class's own function judges the interface id.
    if (kelvo::SameGuid(*entry.classId, *clsid)) return entry.create(*iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}
