// KelvoEncCreateFails: every CreateEncoder gives null.
#include "encoder_double_behaviour.h"

namespace kelvo::test {

const DoubleBehaviour kDoubleBehaviour{
    .name = "KelvoEncCreateFails",
    .createSucceeds = false,
    .hasEncodeSample = true,
    .headers = HeaderFunctions::kNone,
    .table = TableForm::kEachKeyOnce,
};

}  // namespace kelvo::test
