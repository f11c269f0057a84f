// KelvoEncDuplicateKey: offers every key twice; encodes, holds back K.
#include "encoder_double_behaviour.h"

namespace kelvo::test {

const DoubleBehaviour kDoubleBehaviour{
    .name = "KelvoEncDuplicateKey",
    .createSucceeds = true,
    .hasEncodeSample = true,
    .headers = HeaderFunctions::kNone,
    .table = TableForm::kEachKeyTwice,
};

}  // namespace kelvo::test
