// The Windows build carries no XML library of its own (the broker reads the
// file with the system's XmlLite): the check before recording is left to
// the engine, which refuses an encoder that no plug-in offers.
#include "encoder_offer.h"

namespace kelvo::record {

ConfiguredEncoders ReadConfiguredEncoders(const std::string& configFile, const std::string&) {
  ConfiguredEncoders result;
  result.file = configFile;
  result.unread = true;
  return result;
}

}  // namespace kelvo::record
