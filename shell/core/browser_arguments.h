#pragma once

// The additional command-line arguments the shell gives the web view engine's browser process
// when it creates the engine environment.

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

struct ProxySetting {
  enum class Kind { http, socks5 };
  Kind kind = Kind::http;
  std::string host;
  std::uint16_t port = 0;
};

struct BrowserArgumentSettings {
  // Given explicitly: used as they are, nothing below applies.
  std::optional<std::string> explicit_arguments;
  // Pages may start media with sound without a user gesture.
  bool autoplay_allowed = true;
  std::optional<ProxySetting> proxy;
};

// The composed argument text, e.g. with the defaults:
// "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection
//  --autoplay-policy=no-user-gesture-required" (one line).
std::string compose_browser_arguments(const BrowserArgumentSettings& settings);

}  // namespace ov
