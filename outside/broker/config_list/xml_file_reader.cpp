// The part of the XML reader that does not depend on the platform: the
// element lookup and the wrapper that turns running out of memory into a
// result. Each xml_file_reader_<platform>.cpp defines only its reader.
#include "xml_file_reader.h"

#include <string>
#include <utility>

#include "xml_platform_reader.h"

namespace broker {

const kelvo::common::KString* XmlElement::Attribute(kelvo::common::KStringView attributeName) const noexcept {
  for (const auto& [key, value] : attributes) {
    if (key == attributeName) return &value;
  }
  return nullptr;
}

XmlReadResult XmlReadFailure(XmlReadStatus status, std::string detail) {
  XmlReadResult result;
  result.status = status;
  result.detail = std::move(detail);
  return result;
}

XmlReadResult ReadXmlFile(const KelvoChar* path, int levels) noexcept {
  try {
    return ReadWithPlatformReader(path, levels);
  } catch (...) {
    return XmlReadFailure(XmlReadStatus::kUnreadable, "out of memory");
  }
}

}  // namespace broker
