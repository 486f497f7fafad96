/*
 * Works out which runtime release channels the loader tries, and in what order, and judges each
 * channel's registered version. apply_environment lays the environment variables over the options'
 * search, and channel_order turns the resulting mask and direction into a list. channel_client_id
 * and is_installed_version then serve the lookup of each listed channel.
 */
#include "shell/core/webview_runtime_search.h"

#include <algorithm>

namespace ov::webview_runtime {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Each comma-separated entry sets one bit. Anything but a single digit 0 to 3 sets the stable bit,
// so does an empty entry, and so does a trailing comma: "2, 3" gives 0xC, while "2,,x" gives 0x5.
unsigned parse_channel_list(std::string_view list) {
  unsigned mask = 0;
  while (true) {
    auto comma = list.find(',');
    std::string_view entry = trim(list.substr(0, comma));
    int channel = static_cast<int>(Channel::stable);
    if (entry.size() == 1 && entry[0] >= '0' && entry[0] <= '3') channel = entry[0] - '0';
    mask |= 1u << channel;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return mask;
}

}  // namespace

ChannelSearch apply_environment(ChannelSearch search, const EnvLookup& env) {
  // A blank or unset variable keeps the options' mask. A set one replaces it outright rather than
  // narrowing it.
  if (auto channels = env("WEBVIEW2_RELEASE_CHANNELS"); channels && !trim(*channels).empty()) {
    search.channel_mask = parse_channel_list(*channels);
  }
  auto kind = env("WEBVIEW2_CHANNEL_SEARCH_KIND");
  std::string_view kind_text = kind ? trim(*kind) : std::string_view{};
  // Only "0" or "1" lets SEARCH_KIND decide. Any other value falls back to the older variable,
  // which can only switch to least stable first, never back.
  if (kind_text == "0" || kind_text == "1") {
    search.least_stable_first = kind_text == "1";
  } else if (auto preference = env("WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
             preference && trim(*preference) == "1") {
    search.least_stable_first = true;
  }
  return search;
}

std::vector<Channel> channel_order(const ChannelSearch& search) {
  std::vector<Channel> order;
  for (Channel channel : {Channel::stable, Channel::beta, Channel::dev, Channel::canary}) {
    if ((search.channel_mask & (1u << static_cast<unsigned>(channel))) != 0)
      order.push_back(channel);
  }
  // Mask 0x5 gives stable, dev; reversed, it gives dev, stable.
  if (search.least_stable_first) std::reverse(order.begin(), order.end());
  return order;
}

std::string_view channel_client_id(Channel channel) {
  switch (channel) {
    case Channel::stable:
      return "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    case Channel::beta:
      return "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
    case Channel::dev:
      return "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
    case Channel::canary:
      return "{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
  }
  // Reached only for a value outside the four enumerators.
  return {};
}

bool is_installed_version(std::string_view version) {
  version = trim(version);
  if (version.empty()) return false;
  bool any_digit_nonzero = false;
  for (char c : version) {
    if (c == '.') continue;
    if (c < '0' || c > '9') return false;
    if (c != '0') any_digit_nonzero = true;
  }
  return any_digit_nonzero;
}

}  // namespace ov::webview_runtime
