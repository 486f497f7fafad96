#pragma once

// The product's identity, written once: the application context and the executable's own
// resources both read it from here.

#include <string_view>

namespace ov::context {

inline constexpr std::string_view kProductName = "Ombrevalline";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "us.ombrevalline.desktop";
inline constexpr std::string_view kPackageName = "ombrevalline-desktop";
inline constexpr std::string_view kAuthors = "Ombrevalline";
inline constexpr std::string_view kDescription = "Ombrevalline 桌面客户端";

}  // namespace ov::context
