// KelvoEncNoHeader: encodes, holds back K; no header functions.
#include "encoder_double_behaviour.h"

namespace kelvo::test {

const DoubleBehaviour kDoubleBehaviour{
    .name = "KelvoEncNoHeader",
    .createSucceeds = true,
    .hasEncodeSample = true,
    .headers = HeaderFunctions::kNone,
    .table = TableForm::kEachKeyOnce,
};

}  // namespace kelvo::test
