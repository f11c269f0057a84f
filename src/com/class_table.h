// A row of a library's table of creatable classes; the library that owns
// the classes owns the table.
#pragma once

#include <cstddef>

#include "com/unknown.h"
#include "kelvo/com_types.h"

namespace kelvo::com {

// Makes a new object holding one reference and returns its inner unknown;
// on failure null with a failing result.
using Creator = scombase::INonDelegatingUnknown* (*)(IUnknown* outer, HRESULT* result);

struct ClassTableRow {
  const KelvoChar* description;
  const GUID* classId;
  Creator creator;
};

}  // namespace kelvo::com
