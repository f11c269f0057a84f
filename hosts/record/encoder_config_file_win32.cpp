// The configuration file read with XmlLite, the system's pull reader, as
// the broker reads it on Windows: loaded from the system folder at run
// time, the file coming in through a read-only shell file stream.
// <windows.h> comes first.
// clang-format off
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>
// clang-format on

#include <cstdio>

#include "encoder_offer.h"
#include "host_ref.h"
#include "host_system.h"
#include "runtime_library.h"
#include "utf16_text_win32.h"

namespace kelvo::record {

namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// The static is initialised once, even with several threads calling, and a failed load is
// remembered as null. The library is never freed, which keeps the returned pointer valid.
CreateXmlReaderFn XmlReaderFactory() {
  static const CreateXmlReaderFn factory = [] {
    HMODULE library = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return CreateXmlReaderFn{};
    return reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(library, "CreateXmlReader")));
  }();
  return factory;
}

// wchar_t is 16 bits wide on Windows, so the text can be viewed as UTF-16 units without
// conversion.
std::string Utf8(const wchar_t* text, UINT length) {
  return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string NameOf(IXmlReader& reader) {
  const wchar_t* name = nullptr;
  UINT length = 0;
  return SUCCEEDED(reader.GetLocalName(&name, &length)) ? Utf8(name, length) : std::string();
}

// The attribute's value, empty when the element has none.
std::string AttributeOf(IXmlReader& reader, const wchar_t* attribute) {
  std::string value;
  // Compared with S_OK, not tested with SUCCEEDED: a missing attribute answers S_FALSE, which is a
  // success code.
  if (reader.MoveToAttributeByName(attribute, nullptr) == S_OK) {
    const wchar_t* text = nullptr;
    UINT length = 0;
    if (SUCCEEDED(reader.GetValue(&text, &length))) value = Utf8(text, length);
  }
  // Puts the reader back from the attribute onto its element, so that a further lookup or Read
  // starts from there.
  reader.MoveToElement();
  return value;
}

// A line of 0 means that no position is known, and the message then leaves it out.
std::string Failed(const std::string& file, const char* what, HRESULT result, UINT line) {
  char text[96];
  std::snprintf(text, sizeof text, ": %s answered 0x%08lx", what, static_cast<unsigned long>(result));
  return "cannot read " + file + text + (line ? " at line " + std::to_string(line) : std::string());
}

}  // namespace

// Streams through the file once, tracking nesting by hand, since a pull reader reports nodes but
// builds no tree.
ConfiguredEncoders ReadConfiguredEncoders(const std::string& configFile, const std::string& pluginFolder) {
  ConfiguredEncoders result;
  result.file = configFile;
  const CreateXmlReaderFn createReader = XmlReaderFactory();
  if (!createReader) {
    result.error = "cannot read " + configFile + ": xmllite.dll has no CreateXmlReader";
    return result;
  }
  host::Ref<IStream> stream;
  HRESULT hr = SHCreateStreamOnFileEx(ToWide(configFile).c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                      FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream.Put());
  if (FAILED(hr)) {
    result.error = Failed(configFile, "opening the file", hr, 0);
    return result;
  }
  host::Ref<IXmlReader> reader;
  hr = createReader(__uuidof(IXmlReader), reader.PutVoid(), nullptr);
  // A document type declaration then makes Read fail, and the file is reported as unreadable.
  if (SUCCEEDED(hr)) reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  if (SUCCEEDED(hr)) hr = reader->SetInput(stream.Get());
  if (FAILED(hr)) {
    result.error = Failed(configFile, "the XML reader", hr, 0);
    return result;
  }
  // Depth 1 the root, 2 its <Plugin> children, 3 their <Encoder> entries.
  int depth = 0;
  // Set anew at each level 2 element, so encoders under an unusable plug-in or another element
  // never inherit the previous plug-in's answer.
  bool pluginPresent = false;
  XmlNodeType type = XmlNodeType_None;
  // The end of the file answers S_FALSE and a syntax error a failure code; both leave the loop,
  // and the check after it tells them apart.
  while ((hr = reader->Read(&type)) == S_OK) {
    if (type == XmlNodeType_EndElement) {
      --depth;
      continue;
    }
    if (type != XmlNodeType_Element) continue;
    // An empty element such as <Encoder/> gets no EndElement, so it must not raise the depth.
    // Inside <Plugin> the depth is 2; <Encoder/> is level 3 and leaves it at 2, and </Plugin>
    // brings it to 1.
    const bool empty = reader->IsEmptyElement() != FALSE;
    const int level = depth + 1;
    const std::string name = NameOf(*reader.Get());
    if (level == 1 && name != "EncoderConfig") {
      result.error = configFile + " is not an encoder configuration (its root is not <EncoderConfig>)";
      return result;
    }
    if (level == 2) {
      const std::string file = AttributeOf(*reader.Get(), L"file");
      pluginPresent = name == "Plugin" && IsPlainPluginFileName(file) &&
                      IsReadableFile(pluginFolder + "/" + RuntimeLibraryFile(file));
    }
    if (level == 3 && pluginPresent && name == "Encoder") {
      if (const auto code = ParseEncoderCode(AttributeOf(*reader.Get(), L"fourcc"))) AddOffered(result, *code);
    }
    if (!empty) depth = level;
  }
  if (FAILED(hr)) {
    UINT line = 0;
    reader->GetLineNumber(&line);
    // Codes gathered before the failure are dropped, so a broken file offers nothing rather than a
    // part of its list.
    result.codes.clear();
    result.error = Failed(configFile, "reading", hr, line);
  }
  return result;
}

}  // namespace kelvo::record
