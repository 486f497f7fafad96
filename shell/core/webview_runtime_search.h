#pragma once

// Which installed web view runtime the Windows shell's loader looks for, and in which order: the
// release channels asked for by the environment options, as the engine's documented environment
// variables override them. Portable so that the rules can be checked anywhere.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::webview_runtime {

// In order of stability; the values are the channel numbers the environment variables use.
enum class Channel { stable = 0, beta = 1, dev = 2, canary = 3 };

// The engine's release-channel mask: bit (1 << channel) per channel.
inline constexpr unsigned kAllChannels = 0xF;

struct ChannelSearch {
  unsigned channel_mask = kAllChannels;
  bool least_stable_first = false;
};

// Reads one environment variable; nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The search the options ask for, overridden by WEBVIEW2_RELEASE_CHANNELS (a comma-separated
// list of channel numbers; an entry that is not one counts as the stable channel),
// WEBVIEW2_CHANNEL_SEARCH_KIND ("1": least stable first, "0": most stable first) and the older
// WEBVIEW2_RELEASE_CHANNEL_PREFERENCE ("1": least stable first), in this order of precedence.
ChannelSearch apply_environment(ChannelSearch from_options, const EnvLookup& env);

// The channels to try, in order. Empty when the mask names none.
std::vector<Channel> channel_order(const ChannelSearch& search);

// The identifier under which the runtime's updater registers a channel ("{...}").
std::string_view channel_client_id(Channel channel);

// Whether a registered version ("pv") names an installed runtime: an uninstalled one leaves
// "0.0.0.0" or nothing behind.
bool is_installed_version(std::string_view version);

}  // namespace ov::webview_runtime
