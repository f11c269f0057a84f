/*
 * Turns a configuration file into arrays of plug-in entries, looked up by FOURCC. Load parses the
 * file into listings_, and GetEntries filters these into a new array that handedOut_ keeps alive
 * for the caller. A later Load replaces the listings but leaves arrays already handed out
 * untouched; Unload drops both. Exceptions are caught inside the methods, since they are noexcept
 * and an escaping one would end the process.
 */
#include "encoder_config_list.h"

#include <algorithm>
#include <new>

#include "broker_classes.h"
#include "kelvo/identifiers.h"
#include "qv_log.h"
#include "xml_file_reader.h"

namespace broker {

namespace {

// The position counts kept listings, so a refused plug-in does not advance it.
kelvo::ConfigEntry EntryFor(const PluginListing& listing, size_t position) {
  kelvo::ConfigEntry entry{};
  entry.unread = static_cast<uint32_t>(position);  // the plug-in's place in the file, for diagnosis
  // The entry starts zeroed and a name has at most 259 units, so the 260th stays zero as
  // terminator.
  std::copy(listing.file.begin(), listing.file.end(), entry.fileName);  // names are checked to fit
  return entry;
}

}  // namespace

void* EncoderConfigList::FindInterface(REFIID iid) noexcept {
  if (kelvo::SameGuid(iid, kelvo::IID_IUnknown) || kelvo::SameGuid(iid, kelvo::IID_IEncoderConfigList)) {
    return static_cast<IEncoderConfigList*>(this);
  }
  return nullptr;
}

HRESULT EncoderConfigList::Load(const KelvoChar* path, int32_t mode) noexcept {
  // Clearing before any check makes every failed Load leave an empty list instead of the earlier
  // one.
  listings_.clear();
  if (mode != kReadFromFile) {
    QvLog_Write(KELVO_TEXT("[EncoderConfigList]Error!!! Load mode %d is not supported; only 2 (read the file)"), mode);
    return E_NOTIMPL;
  }
  if (!path) {
    QvLog_Write(KELVO_TEXT("[EncoderConfigList]Error!!! Load without a path"));
    return E_POINTER;
  }
  try {
    const XmlReadResult read = ReadXmlFile(path, kListingLevels);
    if (read.status != XmlReadStatus::kRead) {
      QvLog_Write(read.status == XmlReadStatus::kUnreadable
                      ? KELVO_TEXT("[EncoderConfigList]Error!!! cannot read %ls: %s")
                      : KELVO_TEXT("[EncoderConfigList]Error!!! malformed %ls: %s"),
                  path, read.detail.c_str());
      return E_FAIL;
    }
    return ReadListings(read.root, listings_) ? S_OK : E_FAIL;
  } catch (...) {
    // An exception may come after some listings were added; a partial list must not remain.
    listings_.clear();
    QvLog_Write(KELVO_TEXT("[EncoderConfigList]Error!!! out of memory reading %ls"), path);
    return E_OUTOFMEMORY;
  }
}

HRESULT EncoderConfigList::Unload() noexcept {
  listings_.clear();
  handedOut_.clear();
  return S_OK;
}

HRESULT EncoderConfigList::Reserved5() noexcept { return E_NOTIMPL; }
HRESULT EncoderConfigList::Reserved6() noexcept { return E_NOTIMPL; }

const kelvo::ConfigEntry* EncoderConfigList::GetEntries(uint32_t fourcc, int32_t* count) noexcept {
  if (!count) return nullptr;
  *count = 0;
  try {
    std::vector<kelvo::ConfigEntry> entries;
    for (size_t position = 0; position < listings_.size(); ++position) {
      if (listings_[position].Offers(fourcc)) entries.push_back(EntryFor(listings_[position], position));
    }
    if (entries.empty()) return nullptr;
    // Moving the vector keeps its buffer, and a deque does not relocate elements when it grows at
    // the end, so earlier pointers stay valid. Each successful call adds an array, even for a
    // repeated code.
    handedOut_.push_back(std::move(entries));
    *count = static_cast<int32_t>(handedOut_.back().size());
    return handedOut_.back().data();
  } catch (...) {
    return nullptr;  // out of memory: no entries
  }
}

HRESULT CreateEncoderConfigList(const GUID& iid, void** out) noexcept {
  *out = nullptr;
  auto* list = new (std::nothrow) EncoderConfigList;
  if (!list) return E_OUTOFMEMORY;
  // The count goes from 1 to 2 here and back to 1 below. For an unknown iid it stays 1, so the
  // Release deletes the object and *out remains null.
  const HRESULT result = list->QueryInterface(iid, out);
  list->Release();  // the creator's reference; the caller holds the one QueryInterface took
  return result;
}

}  // namespace broker
