// Reading an XML file into a small element tree: names and attributes of
// the first few levels, nothing else. Two readers stand behind this: the
// platform's own XML reader on Windows (XmlLite), pugixml elsewhere.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/text.h"

namespace broker {

struct XmlElement {
  kelvo::common::KString name;
  std::vector<std::pair<kelvo::common::KString, kelvo::common::KString>> attributes;
  std::vector<XmlElement> children;

  // Null when the element has no such attribute.
  const kelvo::common::KString* Attribute(kelvo::common::KStringView attributeName) const noexcept;
};

enum class XmlReadStatus {
  kRead,        // well-formed, one root element
  kUnreadable,  // missing, not a file, no access
  kMalformed,   // not well-formed XML, or no single root element
};

struct XmlReadResult {
  XmlReadStatus status = XmlReadStatus::kUnreadable;
  std::string detail;  // what went wrong, ASCII
  XmlElement root;
};

// Elements deeper than `levels` (the root is level 1) are checked for
// well-formedness and then dropped, so the tree stays small and shallow.
XmlReadResult ReadXmlFile(const KelvoChar* path, int levels) noexcept;

}  // namespace broker
