// KelvoEncSingleHeader: encodes, holds back K; GetHeader only.
#include "encoder_double_behaviour.h"

namespace kelvo::test {

const DoubleBehaviour kDoubleBehaviour{
    .name = "KelvoEncSingleHeader",
    .createSucceeds = true,
    .hasEncodeSample = true,
    .headers = HeaderFunctions::kSingleOnly,
    .table = TableForm::kEachKeyOnce,
};

}  // namespace kelvo::test
