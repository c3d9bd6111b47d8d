#pragma once

#include <string>
#include <string_view>

namespace platform {

// File names, messages and program arguments reach the system as UTF-8.
// A lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD, one per offending byte.
std::u16string FromUtf8(std::string_view text);

} // namespace platform
