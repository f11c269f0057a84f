#include "common/text.h"

#include <cstdint>

namespace kelvo::platform {

size_t TextLength(const KelvoChar* text) noexcept {
  if (!text) return 0;
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(KString& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<KelvoChar>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<KelvoChar>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<KelvoChar>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::string ToUtf8(KStringView text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t unit = static_cast<uint16_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < text.size()) {
        uint32_t low = static_cast<uint16_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          ++i;
        }
      }
      continue;  // a lone surrogate has no representation: dropped
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) continue;
    AppendUtf8(out, unit);
  }
  return out;
}

KString FromUtf8(std::string_view text) {
  KString out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      ++i;  // not a lead byte: dropped
      continue;
    }
    bool valid = true;
    for (size_t k = 1; valid && k <= extra; ++k) {
      const bool continues = i + k < text.size() && (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
      if (!continues) {
        valid = false;
        break;
      }
      const auto next = static_cast<uint8_t>(text[i + k]);
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) {
      ++i;
      continue;
    }
    i += extra + 1;
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    AppendUtf16(out, cp);
  }
  return out;
}

}  // namespace kelvo::platform
