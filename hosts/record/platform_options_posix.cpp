#include "platform_options.h"

namespace kelvo::record {

std::optional<std::string> AbsentOnThisPlatform(std::string_view, std::string_view) { return std::nullopt; }

}  // namespace kelvo::record
