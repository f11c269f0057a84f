// The engine's public header for host programs: identifiers, interfaces and
// records. A host loads the engine library, calls DllGetClassObject with
// kelvo::CLSID_KelvoEx and kelvo::IID_IClassFactory, and creates the engine
// with IClassFactory::CreateInstance for kelvo::IID_IKelvoEx.
#pragma once

#include "kelvo/com_types.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"
#include "kelvo/records.h"
