// KelvoEncPcm: no EncodeSample, audio keys only (an audio encoder that writes PCM through).
#include "encoder_double_behaviour.h"

namespace kelvo::test {

const DoubleBehaviour kDoubleBehaviour{
    .name = "KelvoEncPcm",
    .createSucceeds = true,
    .hasEncodeSample = false,
    .headers = HeaderFunctions::kNone,
    .table = TableForm::kEachKeyOnce,
    .audioKeysOnly = true,
};

}  // namespace kelvo::test
