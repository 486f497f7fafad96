#include "shell/core/browser_arguments.h"

namespace ov {

namespace {

// The engine's own pop-up UI for web and PDF content and its reputation checks are the browser's
// business, not an embedded site's.
constexpr std::string_view kDisabledFeatures =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
constexpr std::string_view kAutoplay = " --autoplay-policy=no-user-gesture-required";

}  // namespace

std::string compose_browser_arguments(const BrowserArgumentSettings& settings) {
  if (settings.explicit_arguments) return *settings.explicit_arguments;
  std::string arguments(kDisabledFeatures);
  if (settings.autoplay_allowed) arguments += kAutoplay;
  if (settings.proxy) {
    arguments += settings.proxy->kind == ProxySetting::Kind::socks5 ? " --proxy-server=socks5://"
                                                                    : " --proxy-server=http://";
    arguments += settings.proxy->host + ":" + std::to_string(settings.proxy->port);
  }
  return arguments;
}

}  // namespace ov
