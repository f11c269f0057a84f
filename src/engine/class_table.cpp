/*
 * Binds the engine's class id to its creator function and answers class object requests by passing
 * that table to the general lookup.
 */
#include "engine/class_table.h"

#include "com/class_factory.h"
#include "engine/kelvo_ex.h"
#include "kelvo/identifiers.h"

namespace kelvo::engine {

namespace {
constexpr com::ClassTableRow kClassTable[] = {
    {KELVO_TEXT("Create Kelvo"), &CLSID_KelvoEx, &CreateKelvoEx},
};
}  // namespace

const com::ClassTableRow* ClassTable() noexcept { return kClassTable; }
// Computed from the array, so an added row is counted without a change here.
size_t ClassTableSize() noexcept { return sizeof kClassTable / sizeof kClassTable[0]; }

HRESULT GetClassObject(REFCLSID classId, REFIID iid, void** out) noexcept {
  return com::GetClassObject(ClassTable(), ClassTableSize(), classId, iid, out);
}

}  // namespace kelvo::engine
