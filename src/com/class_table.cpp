/*
 * Holds the engine's constant table of creatable classes; a new row is counted by ClassTableSize
 * without further change.
 */
#include "com/class_table.h"

#include "engine/kelvo_ex.h"
#include "kelvo/identifiers.h"

namespace kelvo::com {

namespace {
constexpr ClassTableRow kClassTable[] = {
    {KELVO_TEXT("Create Kelvo"), &CLSID_KelvoEx, &engine::CreateKelvoEx},
};
}  // namespace

const ClassTableRow* ClassTable() noexcept { return kClassTable; }
size_t ClassTableSize() noexcept { return sizeof kClassTable / sizeof kClassTable[0]; }

}  // namespace kelvo::com
