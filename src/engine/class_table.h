// The engine library's table of creatable classes: one row, the engine.
#pragma once

#include <cstddef>

#include "com/class_table.h"
#include "kelvo/com_types.h"

namespace kelvo::engine {

const com::ClassTableRow* ClassTable() noexcept;
size_t ClassTableSize() noexcept;

// The steps of the DllGetClassObject export.
HRESULT GetClassObject(REFCLSID classId, REFIID iid, void** out) noexcept;

}  // namespace kelvo::engine
