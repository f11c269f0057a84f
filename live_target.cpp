/*
 * Recognises live-stream output targets and hides parts of them for display. LiveProtocolOf sorts
 * a target by its URL scheme or, when it has none, by its playlist ending, and LiveFormatName
 * turns that result into a container format name. MaskedTarget works apart from these two: it
 * splits a URL into query, user part, host and path, masks pieces and joins them again. Nothing
 * here keeps state, so the calls need no order.
 */
#include "live_target.h"

#include <algorithm>
#include <cctype>

namespace broker::mux {

namespace {

constexpr std::string_view kMask = "****";

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

// "a=1&b=2" -> "a=****&b=****".
std::string MaskedQuery(std::string_view query) {
  std::string out;
  size_t start = 0;
  // The bound is inclusive so that a trailing '&' still yields a last, empty pair: "a=1&" becomes
  // "a=****&".
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    // The test on start covers an empty first pair, which leaves out empty: "&a=1" keeps its
    // leading '&'.
    if (!out.empty() || start > 0) out += '&';
    out += equals == std::string_view::npos ? std::string(pair)
                                            : std::string(pair.substr(0, equals + 1)) + std::string(kMask);
    start = end + 1;
  }
  return out;
}

}  // namespace

bool HasUrlScheme(std::string_view target) noexcept {
  const size_t colon = target.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  return std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

std::optional<LiveProtocol> LiveProtocolOf(std::string_view target) noexcept {
  if (HasUrlScheme(target)) {
    const std::string scheme = Lowered(target.substr(0, target.find("://")));
    if (scheme == "rtmp") return LiveProtocol::kRtmp;
    if (scheme == "srt") return LiveProtocol::kSrt;
    return std::nullopt;
  }
  constexpr std::string_view kPlaylist = ".m3u8";
  // The size test comes first because the subtraction would wrap on a shorter target. A colon
  // anywhere rules the playlist out, so "C:/live.m3u8" gives nullopt.
  if (target.size() > kPlaylist.size() && Lowered(target.substr(target.size() - kPlaylist.size())) == kPlaylist &&
      target.find(':') == std::string_view::npos) {
    return LiveProtocol::kHls;
  }
  return std::nullopt;
}

const char* LiveFormatName(LiveProtocol protocol) noexcept {
  switch (protocol) {
    case LiveProtocol::kRtmp:
      return "flv";
    case LiveProtocol::kSrt:
      return "mpegts";
    case LiveProtocol::kHls:
      return "hls";
  }
  return "flv";
}

std::string MaskedTarget(std::string_view target) {
  if (!HasUrlScheme(target)) return std::string(target);
  const size_t schemeEnd = target.find("://") + 3;
  std::string_view rest = target.substr(schemeEnd);
  std::string query;
  // The query is cut off first, so that a '/' or '@' inside it is not taken for the path or the
  // user part.
  if (const size_t mark = rest.find('?'); mark != std::string_view::npos) {
    query = "?" + MaskedQuery(rest.substr(mark + 1));
    rest = rest.substr(0, mark);
  }
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  std::string out(target.substr(0, schemeEnd));
  // The last '@' ends the user part, so a password that itself contains '@' is masked whole.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out += std::string(kMask) + "@";
    authority = authority.substr(at + 1);
  }
  out += authority;
  // RTMP: /application/stream-key; the key is what admits the publisher.
  if (Lowered(target.substr(0, schemeEnd)) == "rtmp://" && !path.empty()) {
    // Searching from 1 skips the leading slash. Everything after the second slash is masked,
    // further slashes included; "/live" and "/live/" hold no key and stay as they are.
    const size_t keyStart = path.find('/', 1);
    if (keyStart != std::string_view::npos && keyStart + 1 < path.size()) {
      out += std::string(path.substr(0, keyStart + 1)) + std::string(kMask);
      return out + query;
    }
  }
  out += path;
  return out + query;
}

}  // namespace broker::mux
