// KelvoEncHeaderPair: encodes, holds back K; GetHeaderPair gives SPS and PPS, GetHeader one blob.
#include "encoder_double_behaviour.h"

namespace kelvo::test {

const DoubleBehaviour kDoubleBehaviour{
    .name = "KelvoEncHeaderPair",
    .createSucceeds = true,
    .hasEncodeSample = true,
    .headers = HeaderFunctions::kPairAndSingle,
    .table = TableForm::kEachKeyOnce,
};

}  // namespace kelvo::test
