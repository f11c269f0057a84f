// Standard base64 (RFC 4648, with padding), as every JSON reader decodes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace broker::mux {

std::string Base64Encode(std::span<const uint8_t> bytes);

}  // namespace broker::mux
