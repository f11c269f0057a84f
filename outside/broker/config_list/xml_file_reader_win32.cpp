// XmlLite, the platform's own pull reader, loaded from the system folder at
// run time; the file comes in through a read-only shell file stream.
// <windows.h> comes first.
// clang-format off
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>
// clang-format on

#include <cstdio>

#include "common/com_ptr.h"
#include "xml_file_reader.h"
#include "xml_platform_reader.h"

namespace broker {

namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// Loaded once and kept: the reader's code must outlive every reader made.
CreateXmlReaderFn XmlReaderFactory() {
  // The initialiser runs once, even with several threads calling. A failure is remembered as well:
  // when the library or the function is not found, each later call returns null without another
  // try.
  static const CreateXmlReaderFn factory = [] {
    // The flag limits the search to the system directory, so a library of the same name beside the
    // program or in the current directory is not picked up.
    HMODULE library = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return CreateXmlReaderFn{};
    return reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(library, "CreateXmlReader")));
  }();
  return factory;
}

std::string HexResult(const char* what, HRESULT hr) {
  char text[64];
  // snprintf cuts the text at 63 characters and still ends it with a zero. A missing file
  // typically gives 0x80070002.
  std::snprintf(text, sizeof text, "%s failed: 0x%08lx", what, static_cast<unsigned long>(hr));
  return text;
}

// Identifies a node while reading; the defaulted comparison needs all three fields equal. The
// initial type None is not one that a successful Read reports, so the first node never counts as a
// repeat.
struct Position {
  XmlNodeType type = XmlNodeType_None;
  UINT line = 0;
  UINT column = 0;
  bool operator==(const Position&) const = default;
};

Position PositionOf(IXmlReader& reader, XmlNodeType type) {
  Position position;
  position.type = type;
  reader.GetLineNumber(&position.line);
  reader.GetLinePosition(&position.column);
  return position;
}

// Builds the tree while the reader walks the file.
class TreeBuilder {
 public:
  explicit TreeBuilder(int levels) : levels_(levels) {}

  // An empty element such as <c/> gets no end event, so it is attached at once and leaves depth_
  // alone. With two levels, <a><b><c/></b></a> opens a and b, drops c as level 3, and the two end
  // tags then attach b to a and a as the root.
  HRESULT OnElement(IXmlReader& reader) {
    // Asked before the attributes are read, because the answer belongs to the element and the
    // reader moves off it during that walk.
    const bool empty = reader.IsEmptyElement();
    const int level = depth_ + 1;
    if (level <= levels_) {
      XmlElement element;
      HRESULT hr = ReadNameAndAttributes(reader, element);
      if (FAILED(hr)) return hr;
      if (empty) {
        Attach(std::move(element));
      } else {
        open_.push_back(std::move(element));
      }
    }
    // Counted for dropped elements too, so that their end tags are matched to the right level.
    if (!empty) depth_ = level;
    return S_OK;
  }

  void OnEndElement() {
    // depth_ is still the level of the element being closed. Deeper than levels_ nothing was
    // pushed, and popping would close an ancestor too early.
    if (depth_ <= levels_ && !open_.empty()) {
      XmlElement element = std::move(open_.back());
      open_.pop_back();
      Attach(std::move(element));
    }
    --depth_;
  }

  bool HasRoot() const { return roots_ == 1; }
  XmlElement TakeRoot() { return std::move(root_); }

 private:
  static HRESULT ReadNameAndAttributes(IXmlReader& reader, XmlElement& element) {
    const wchar_t* name = nullptr;
    UINT length = 0;
    HRESULT hr = reader.GetQualifiedName(&name, &length);
    if (FAILED(hr)) return hr;
    // The reader owns the characters and they last only until it moves on, so they are copied
    // before the first attribute is visited.
    element.name.assign(name, length);
    // After the last attribute the reader returns S_FALSE, which ends the loop but is no failure;
    // a real error is told apart after the loop.
    for (hr = reader.MoveToFirstAttribute(); hr == S_OK; hr = reader.MoveToNextAttribute()) {
      const wchar_t* value = nullptr;
      UINT valueLength = 0;
      if (FAILED(reader.GetQualifiedName(&name, &length)) || FAILED(reader.GetValue(&value, &valueLength))) {
        return E_FAIL;
      }
      element.attributes.emplace_back(kelvo::common::KString(name, length), kelvo::common::KString(value, valueLength));
    }
    return FAILED(hr) ? hr : reader.MoveToElement();
  }

  // Callers take the element off open_ first, so the back of open_ is its parent. With nothing
  // open the element is a root.
  void Attach(XmlElement element) {
    if (!open_.empty()) {
      open_.back().children.push_back(std::move(element));
    } else {
      // A further root would replace the one before it; the count lets HasRoot refuse such a tree.
      ++roots_;
      root_ = std::move(element);
    }
  }

  const int levels_;
  int depth_ = 0;
  int roots_ = 0;
  // The path from the root to the innermost open element, one entry per level and at most levels_
  // long.
  std::vector<XmlElement> open_;
  XmlElement root_;
};

}  // namespace

// Failures up to SetInput are reported as unreadable, those from the first Read on as malformed.
XmlReadResult ReadWithPlatformReader(const KelvoChar* path, int levels) {
  const CreateXmlReaderFn createReader = XmlReaderFactory();
  if (!createReader) return XmlReadFailure(XmlReadStatus::kUnreadable, "xmllite.dll or CreateXmlReader not found");
  kelvo::ComPtr<IStream> stream;
  // Others may read the file meanwhile but not write to it. FALSE means that a missing file is an
  // error and is not created.
  HRESULT hr = SHCreateStreamOnFileEx(path, STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                                      stream.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return XmlReadFailure(XmlReadStatus::kUnreadable, HexResult("opening the file", hr));
  kelvo::ComPtr<IXmlReader> reader;
  hr = createReader(__uuidof(IXmlReader), reader.ReleaseAndGetVoidAddress(), nullptr);
  if (FAILED(hr)) return XmlReadFailure(XmlReadStatus::kUnreadable, HexResult("CreateXmlReader", hr));
  // A document with a DOCTYPE then fails in Read and is reported as malformed.
  reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  hr = reader->SetInput(stream.Get());
  if (FAILED(hr)) return XmlReadFailure(XmlReadStatus::kUnreadable, HexResult("SetInput", hr));

  TreeBuilder builder(levels);
  XmlNodeType type = XmlNodeType_None;
  Position last;
  while ((hr = reader->Read(&type)) == S_OK) {
    // No two nodes of one kind start at the same place. Some readers report
    // the last node again and again at the end of a truncated file.
    const Position here = PositionOf(*reader.Get(), type);
    if (here == last) {
      return XmlReadFailure(XmlReadStatus::kMalformed,
                            "unexpected end of the file at line " + std::to_string(here.line));
    }
    last = here;
    if (type == XmlNodeType_Element) {
      hr = builder.OnElement(*reader.Get());
      // hr keeps the failure, so the check after the loop reports it like an error from Read. At
      // the normal end Read gives S_FALSE, which passes that check.
      if (FAILED(hr)) break;
    } else if (type == XmlNodeType_EndElement) {
      builder.OnEndElement();
    }
  }
  if (FAILED(hr)) {
    UINT line = 0;
    reader->GetLineNumber(&line);
    return XmlReadFailure(XmlReadStatus::kMalformed, HexResult("reading", hr) + " at line " + std::to_string(line));
  }
  // With levels below 1 this is the outcome too, as no element is ever attached.
  if (!builder.HasRoot()) return XmlReadFailure(XmlReadStatus::kMalformed, "no root element");
  XmlReadResult result;
  result.status = XmlReadStatus::kRead;
  result.root = builder.TakeRoot();
  return result;
}

}  // namespace broker
