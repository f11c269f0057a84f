/*
 * Looks attributes up in stored order, so the first match wins; the returned pointer refers into
 * the element.
 */
#include "xml_file_reader.h"

namespace broker {

const kelvo::platform::KString* XmlElement::Attribute(kelvo::platform::KStringView attributeName) const noexcept {
  for (const auto& [key, value] : attributes) {
    if (key == attributeName) return &value;
  }
  return nullptr;
}

}  // namespace broker
