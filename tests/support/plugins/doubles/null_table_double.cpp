// KelvoEncNullTable: GetEncoders returns null.
#include "encoder_double_behaviour.h"

namespace kelvo::test {

// The table is still built at the first GetEncoders call but not handed out, so only the name
// shows.
const DoubleBehaviour kDoubleBehaviour{
    .name = "KelvoEncNullTable",
    .createSucceeds = true,
    .hasEncodeSample = true,
    .headers = HeaderFunctions::kNone,
    .table = TableForm::kNull,
};

}  // namespace kelvo::test
