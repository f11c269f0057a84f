// pugixml reads the file; the tree is copied out in UTF-16.
#include <pugixml.hpp>

#include "xml_file_reader.h"
#include "xml_platform_reader.h"

namespace broker {

namespace {

using kelvo::common::FromUtf8;

// levelsLeft counts this element too. With 2 at the root, the root and its children are copied;
// the children arrive with 1 and stop there, so the recursion never goes deeper than the wanted
// levels.
XmlElement CopyElement(const pugi::xml_node& node, int levelsLeft) {
  XmlElement element;
  element.name = FromUtf8(node.name());
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    element.attributes.emplace_back(FromUtf8(attribute.name()), FromUtf8(attribute.value()));
  }
  if (levelsLeft > 1) {
    for (const pugi::xml_node& child : node.children()) {
      // Text between tags is a child node as well; without the type test it would become elements
      // with empty names.
      if (child.type() == pugi::node_element) element.children.push_back(CopyElement(child, levelsLeft - 1));
    }
  }
  return element;
}

int RootElementCount(const pugi::xml_document& document) {
  int count = 0;
  for (const pugi::xml_node& child : document.children()) {
    if (child.type() == pugi::node_element) ++count;
  }
  return count;
}

}  // namespace

XmlReadResult ReadWithPlatformReader(const KelvoChar* path, int levels) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_file(kelvo::common::ToUtf8(path).c_str(), pugi::parse_default, pugi::encoding_auto);
  // These three outcomes say nothing about the text itself, so they are kept apart from every
  // other parse error, which means malformed.
  if (parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error ||
      parsed.status == pugi::status_out_of_memory) {
    return XmlReadFailure(XmlReadStatus::kUnreadable, parsed.description());
  }
  if (!parsed) {
    return XmlReadFailure(XmlReadStatus::kMalformed,
                          std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset));
  }
  // pugixml takes several top-level elements; a document has exactly one.
  if (RootElementCount(document) != 1) return XmlReadFailure(XmlReadStatus::kMalformed, "more than one root element");
  XmlReadResult result;
  result.status = XmlReadStatus::kRead;
  // The root is copied whatever levels is, since only the descent to children depends on it.
  result.root = CopyElement(document.document_element(), levels);
  return result;
}

}  // namespace broker
