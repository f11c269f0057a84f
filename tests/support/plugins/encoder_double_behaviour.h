// What one encoder plug-in double does differently from the others. Each
// double library is the shared core (encoder_double.cpp) plus one small file
// under doubles/ that defines kDoubleBehaviour.
#pragma once

namespace kelvo::test {

enum class HeaderFunctions {
  kNone,                // neither GetHeaderPair nor GetHeader
  kPairAndSingle,       // GetHeaderPair (SPS, PPS) and GetHeader (both in one blob)
  kEmptyPairAndSingle,  // GetHeaderPair with an empty second blob, and GetHeader
  kSingleOnly,          // GetHeader only
};

enum class TableForm {
  kEachKeyOnce,   // every key of kDoubleKeys once
  kEachKeyTwice,  // the key list, then the key list again
  kNull,          // GetEncoders returns null
};

struct DoubleBehaviour {
  const char* name;  // the system name without ".dll"; also written into every record
  bool createSucceeds;
  bool hasEncodeSample;
  HeaderFunctions headers;
  TableForm table;
  bool audioKeysOnly = false;  // offers kDoubleAudioKeys instead of kDoubleKeys
};

// Defined by the library's own file under doubles/.
extern const DoubleBehaviour kDoubleBehaviour;

}  // namespace kelvo::test
