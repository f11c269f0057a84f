/*
 * Converts the parsed element tree into plug-in listings. ReadListings checks the root and passes
 * each Plugin child to AddPlugin, which checks the file name and then collects codes through
 * AddEncoder. A bad entry costs only itself, while a wrong root fails the whole read.
 */
#include "plugin_listing.h"

#include <algorithm>

#include "config_rules.h"
#include "qv_log.h"

namespace broker {

namespace {

using kelvo::common::KString;

void AddEncoder(const XmlElement& encoder, PluginListing& listing) {
  const KString* text = encoder.Attribute(KELVO_TEXT("fourcc"));
  // A missing attribute and an unparsable one both end as nullopt and share the warning below.
  const std::optional<uint32_t> code = text ? ParseFourcc(*text) : std::nullopt;
  if (!code) {
    QvLog_Write(
        KELVO_TEXT("[EncoderConfigList]Warning!!! encoder of %ls left out: fourcc \"%ls\" is not four characters"),
        listing.file.c_str(), text ? text->c_str() : KELVO_TEXT(""));
    return;
  }
  // A repeated code is dropped silently.
  if (!listing.Offers(*code)) listing.fourccs.push_back(*code);
}

void AddPlugin(const XmlElement& plugin, std::vector<PluginListing>& listings) {
  const KString* file = plugin.Attribute(KELVO_TEXT("file"));
  // This check also bounds the length, which the copy into the fixed-size ConfigEntry relies on.
  if (!file || !IsPlainFileName(*file)) {
    // Loading a listed library is the job; reaching outside the plug-in folder is not.
    QvLog_Write(KELVO_TEXT("[EncoderConfigList]Warning!!! plug-in \"%ls\" refused: not a plain file name"),
                file ? file->c_str() : KELVO_TEXT(""));
    return;
  }
  PluginListing listing{*file, {}};
  for (const XmlElement& child : plugin.children) {
    if (child.name == KELVO_TEXT("Encoder")) AddEncoder(child, listing);
  }
  // A plug-in without a valid encoder is still listed, but its empty code list matches no request.
  listings.push_back(std::move(listing));
}

}  // namespace

bool PluginListing::Offers(uint32_t fourcc) const noexcept {
  return std::find(fourccs.begin(), fourccs.end(), fourcc) != fourccs.end();
}

bool ReadListings(const XmlElement& root, std::vector<PluginListing>& listings) {
  if (root.name != KELVO_TEXT("EncoderConfig")) {
    QvLog_Write(KELVO_TEXT("[EncoderConfigList]Error!!! root element is <%ls>, not <EncoderConfig>"),
                root.name.c_str());
    return false;
  }
  for (const XmlElement& child : root.children) {
    if (child.name == KELVO_TEXT("Plugin")) AddPlugin(child, listings);
  }
  return true;
}

}  // namespace broker
