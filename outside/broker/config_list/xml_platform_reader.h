// What the platform files of the XML reader share with the common part
// (xml_file_reader.cpp), which wraps their reader in ReadXmlFile.
#pragma once

#include <string>

#include "xml_file_reader.h"

namespace broker {

// Defined once per platform. May throw std::bad_alloc; ReadXmlFile turns
// that into an unreadable result.
XmlReadResult ReadWithPlatformReader(const KelvoChar* path, int levels);

// A result with no tree: the status and why.
XmlReadResult XmlReadFailure(XmlReadStatus status, std::string detail);

}  // namespace broker
