// The configuration file's content: which plug-in library offers which
// FOURCCs, in file order.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <EncoderConfig>
//     <Plugin file="C264Encoder.dll">     a plain file name in the plug-in folder
//       <Encoder fourcc="C264"/>          exactly four characters
//     </Plugin>
//     <Plugin file="AudioEncoder.dll">
//       <Encoder fourcc="AAC "/>          the space belongs to the code
//       <Encoder fourcc="PCM "/>
//     </Plugin>
//   </EncoderConfig>
//
// Only <Plugin> children of the root and <Encoder> children of a <Plugin>
// count; other elements and attributes are ignored. A <Plugin> whose file
// is not a plain file name, and an <Encoder> whose code is not four
// characters, are left out with a log line.
#pragma once

#include <cstdint>
#include <vector>

#include "common/text.h"
#include "xml_file_reader.h"

namespace broker {

struct PluginListing {
  kelvo::common::KString file;
  std::vector<uint32_t> fourccs;  // each code once, in file order

  bool Offers(uint32_t fourcc) const noexcept;
};

// The element levels that the listing reads: root, Plugin, Encoder.
inline constexpr int kListingLevels = 3;

// False, with a log line and nothing added, when the root is not
// <EncoderConfig>.
bool ReadListings(const XmlElement& root, std::vector<PluginListing>& listings);

}  // namespace broker
