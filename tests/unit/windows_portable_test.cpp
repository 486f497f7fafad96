// The portable rules behind the Windows backend: the engine's browser arguments and the order in
// which installed runtimes are searched.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/core/browser_arguments.h"
#include "shell/core/webview_runtime_search.h"

namespace ov {
namespace {

TEST(BrowserArguments, ComposedFromFeaturesAutoplayAndProxy) {
  const std::string base = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  const std::string autoplay = " --autoplay-policy=no-user-gesture-required";
  EXPECT_EQ(compose_browser_arguments({}), base + autoplay);
  EXPECT_EQ(compose_browser_arguments({}).size(), 105u);

  BrowserArgumentSettings no_autoplay;
  no_autoplay.autoplay_allowed = false;
  EXPECT_EQ(compose_browser_arguments(no_autoplay), base);

  BrowserArgumentSettings http_proxy;
  http_proxy.proxy = ProxySetting{ProxySetting::Kind::http, "proxy.example", 3128};
  EXPECT_EQ(compose_browser_arguments(http_proxy),
            base + autoplay + " --proxy-server=http://proxy.example:3128");

  BrowserArgumentSettings socks;
  socks.proxy = ProxySetting{ProxySetting::Kind::socks5, "127.0.0.1", 1080};
  socks.autoplay_allowed = false;
  EXPECT_EQ(compose_browser_arguments(socks), base + " --proxy-server=socks5://127.0.0.1:1080");

  BrowserArgumentSettings given;
  given.explicit_arguments = "--lang=fr";
  given.proxy = socks.proxy;
  // Explicit arguments replace the composed string entirely, so the proxy set here has no effect.
  EXPECT_EQ(compose_browser_arguments(given), "--lang=fr");
}

// Options carry a channel bit mask and a flag that reverses the order. The cases show stable as
// 0x1, beta 0x2, dev 0x4 and canary 0x8. WEBVIEW2_RELEASE_CHANNELS replaces the mask.
// WEBVIEW2_CHANNEL_SEARCH_KIND sets the direction, overriding both the options and
// WEBVIEW2_RELEASE_CHANNEL_PREFERENCE.
TEST(RuntimeSearch, EnvironmentOverridesTheOptions) {
  using webview_runtime::Channel;
  using Order = std::vector<Channel>;
  const Order all = {Channel::stable, Channel::beta, Channel::dev, Channel::canary};
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    webview_runtime::ChannelSearch options;
    Order expected;
  };
  // A channel list chooses which channels are searched, not their order: "2, 0" still yields
  // stable before dev. Entries outside 0 to 3, or not numbers, fall back to stable, and a list of
  // only blanks leaves the options' mask in force.
  const std::vector<Case> cases = {
      {"defaults: most stable first", {}, {}, all},
      {"options ask for least stable first", {}, {0xF, true}, {all.rbegin(), all.rend()}},
      {"options mask beta and canary", {}, {0x2 | 0x8, false}, {Channel::beta, Channel::canary}},
      {"channel list replaces the mask",
       {{"WEBVIEW2_RELEASE_CHANNELS", "2, 0"}},
       {0x2, false},
       {Channel::stable, Channel::dev}},
      {"unknown entries count as stable",
       {{"WEBVIEW2_RELEASE_CHANNELS", "9,x,3"}},
       {},
       {Channel::stable, Channel::canary}},
      {"empty list leaves the options",
       {{"WEBVIEW2_RELEASE_CHANNELS", " "}},
       {0x4, false},
       {Channel::dev}},
      {"search kind 1 reverses",
       {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "1"}},
       {},
       {all.rbegin(), all.rend()}},
      {"search kind 0 beats the options",
       {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "0"}},
       {0xF, true},
       all},
      {"older preference reverses",
       {{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}},
       {},
       {all.rbegin(), all.rend()}},
      {"search kind wins over the older preference",
       {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "0"}, {"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}},
       {},
       all},
      {"no channel at all", {}, {0, false}, {}},
  };
  for (const Case& c : cases) {
    // Looks names up in the case's map and gives nullopt for absent ones, so apply_environment
    // sees only the variables each case sets.
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    auto search = webview_runtime::apply_environment(c.options, env);
    EXPECT_EQ(webview_runtime::channel_order(search), c.expected) << c.name;
  }
}

// Surrounding blanks are accepted, while an empty string, an all-zero version and a non-numeric
// part are refused.
TEST(RuntimeSearch, OnlyARealVersionCountsAsInstalled) {
  EXPECT_TRUE(webview_runtime::is_installed_version("143.0.3650.58"));
  EXPECT_TRUE(webview_runtime::is_installed_version(" 120.0.1.2 "));
  EXPECT_FALSE(webview_runtime::is_installed_version("0.0.0.0"));
  EXPECT_FALSE(webview_runtime::is_installed_version(""));
  EXPECT_FALSE(webview_runtime::is_installed_version("1.2.x"));
  EXPECT_EQ(webview_runtime::channel_client_id(webview_runtime::Channel::stable),
            "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
}

}  // namespace
}  // namespace ov
