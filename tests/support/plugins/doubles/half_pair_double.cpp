// KelvoEncHalfPair: encodes, holds back K; GetHeaderPair gives an empty second blob, GetHeader one blob.
#include "encoder_double_behaviour.h"

namespace kelvo::test {

const DoubleBehaviour kDoubleBehaviour{
    .name = "KelvoEncHalfPair",
    .createSucceeds = true,
    .hasEncodeSample = true,
    .headers = HeaderFunctions::kEmptyPairAndSingle,
    .table = TableForm::kEachKeyOnce,
};

}  // namespace kelvo::test
