/*
 * Tests the shell's permission layer: the grant data built from the program's manifests, the
 * access check that turns a command request into Admitted, Refused, NotFound or Exempt, and the
 * resolution of capabilities and permission sets into per-command grant entries. The first groups
 * check the program's own data as built, read through one cached object. Later groups build small
 * manifests with the allow, deny, manifest and capability helpers, run resolve_permissions on them
 * and then call check_access on the result. Each request carries a command name, a window label, a
 * webview label and a RequestOrigin made by local or remote. Origin classification and the bridge
 * key helpers are tested last.
 */
#include "shell/core/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "context/permission_manifests.h"

namespace ov {
namespace {

using Outcome = AccessDecision::Outcome;

// Built on the first call, as a function-local static, and shared by every test afterwards. Cases
// compares entry addresses against this object's allowed_commands, so all checks must read this
// same instance and not a fresh build.
const PermissionData& program_data() {
  static const PermissionData data = context::build_permission_data();
  return data;
}

// The commands the program's capability grants, in the table's byte order.
const std::vector<std::string> kGrantedCommands = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|toolkit_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

// An origin on the shell's own scheme. The program's grant entries require a local origin, so this
// is the origin that can be admitted.
RequestOrigin local() {
  return {OriginKind::Local, "ombrevalline://localhost/index.html"};
}
// A remote origin with a default site URL. Tests pass their own URL to probe how remote URL
// patterns match.
RequestOrigin remote(std::string url = "https://ombrevalline.us/") {
  return {OriginKind::Remote, std::move(url)};
}

// ---- The program's data -------------------------------------------------------------------

TEST(ProgramPermissionData, GrantsExactlyTheDefaultSetsToLocalPagesOfMain) {
  const auto& data = program_data();
  std::vector<std::string> keys;
  // Collecting the names in iteration order and comparing them with kGrantedCommands checks both
  // which commands are granted and that no extra command appears.
  for (const auto& [name, entries] : data.allowed_commands) {
    keys.push_back(name);
    // Each granted command must come from a single entry: a local origin, the one window label
    // "main", no webview labels and no scope.
    ASSERT_EQ(entries.size(), 1u) << name;
    const GrantEntry& entry = entries.front();
    EXPECT_TRUE(std::holds_alternative<LocalGrantOrigin>(entry.origin)) << name;
    ASSERT_EQ(entry.windows.size(), 1u) << name;
    EXPECT_EQ(entry.windows.front().text(), "main") << name;
    EXPECT_TRUE(entry.webviews.empty()) << name;
    EXPECT_FALSE(entry.scope_id.has_value()) << name;
  }
  EXPECT_EQ(keys, kGrantedCommands);

  // Commands that the manifests define but that the default sets leave out must stay absent.
  for (const char* name : {"plugin:window|close", "plugin:window|set_title",
                           "plugin:opener|open_path", "plugin:webview|create_webview_window"}) {
    EXPECT_FALSE(data.allowed_commands.contains(name)) << name;
  }
  // The program denies nothing, and no permission it grants carries a command scope.
  EXPECT_TRUE(data.denied_commands.empty());
  EXPECT_TRUE(data.command_scopes.empty());
}

TEST(ProgramPermissionData, OpenerGlobalScopeHoldsTheDefaultUrlsInOrder) {
  const auto& data = program_data();
  // The opener extension is the only one that contributes a global scope.
  ASSERT_EQ(data.global_scopes.size(), 1u);
  const ScopeValues* scope = global_scope(data, "opener");
  ASSERT_NE(scope, nullptr);
  const std::vector<nlohmann::json> expected = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(scope->allow, expected);
  EXPECT_TRUE(scope->deny.empty());
  EXPECT_EQ(global_scope(data, "core:window"), nullptr);
  // No command scope exists under id 1, which matches the empty command_scopes checked above.
  EXPECT_EQ(command_scope(data, 1), nullptr);
}

TEST(ProgramPermissionData, ManifestsFollowTheAllowDenyRule) {
  const auto& manifests = program_data().manifests;
  std::vector<std::string> keys;
  // The collected keys must come out in sorted order, with "core" ahead of the "core:" entries.
  for (const auto& [key, manifest] : manifests) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray",
                                            "core:webview", "core:window", "opener"}));
  // "core" defines no permissions of its own, but it still has a default set, which the loop below
  // checks.
  EXPECT_TRUE(manifests.at("core").permissions.empty());

  std::size_t permissions = 0;
  for (const auto& [key, manifest] : manifests) {
    ASSERT_TRUE(manifest.default_set.has_value()) << key;
    EXPECT_EQ(manifest.default_set->identifier, "default") << key;
    EXPECT_TRUE(manifest.sets.empty()) << key;
    EXPECT_FALSE(manifest.global_scope_schema.has_value()) << key;
    for (const auto& [identifier, permission] : manifest.permissions) {
      ++permissions;
      EXPECT_EQ(identifier, permission.identifier);
      // No permission carries a description, a platform list or a version.
      EXPECT_FALSE(permission.description || permission.platforms || permission.version);
      // This opener permission carries scope values and not a single command, so the naming rule
      // below is skipped for it.
      if (key == "opener" && identifier == "allow-default-urls") continue;
      // Every other permission allows or denies exactly the command its name spells.
      const bool allow = identifier.starts_with("allow-");
      const auto& named = allow ? permission.commands_allowed : permission.commands_denied;
      const auto& other = allow ? permission.commands_denied : permission.commands_allowed;
      ASSERT_EQ(named.size(), 1u) << key << " " << identifier;
      std::string spelled = named.front();
      // Command names use underscores and identifiers use hyphens. For "open_url", the spelled
      // form is "open-url", so the identifier must be "allow-open-url".
      std::replace(spelled.begin(), spelled.end(), '_', '-');
      EXPECT_EQ(identifier, (allow ? "allow-" : "deny-") + spelled) << key;
      EXPECT_TRUE(other.empty()) << key << " " << identifier;
      EXPECT_FALSE(permission.scope_allow || permission.scope_deny) << key << " " << identifier;
    }
  }
  // The total across all manifests, so any permission added or dropped shows up here.
  EXPECT_EQ(permissions, 333u);

  // Stored order of the set members matters to readers of the manifests; spot the ones whose
  // order differs from the command list.
  EXPECT_EQ(manifests.at("opener").default_set->permissions,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  // Spot-checks a position in the app default set where the set's order differs from the
  // alphabetical command list.
  EXPECT_EQ(manifests.at("core:app").default_set->permissions.at(2), "allow-toolkit-version");
  EXPECT_EQ(manifests.at("core:window").default_set->permissions.back(),
            "allow-internal-toggle-maximize");
}

// ---- The check on the program's data ------------------------------------------------------

TEST(ProgramAccessCheck, RemotePagesAreRefusedEveryGrantedCommand) {
  // Every command a local page in main may use is refused to a remote page with the same labels,
  // because every grant entry requires a local origin.
  for (const auto& name : kGrantedCommands) {
    const auto decision = check_access(program_data(), {name, "main", "main", remote()});
    EXPECT_EQ(decision.outcome, Outcome::Refused) << name;
    EXPECT_EQ(decision.message, "Command " + name + " not allowed by ACL");
  }
}

TEST(ProgramAccessCheck, Cases) {
  struct Case {
    const char* behaviour;
    std::string command;
    std::string window;
    RequestOrigin origin;
    Outcome outcome;
    std::string message;
  };
  // A name without the "plugin:" prefix is NotFound for a local page but Refused for a remote one.
  // The prefix match is case-sensitive. The channel fetch command is Exempt from both origins,
  // whatever the window label.
  const std::vector<Case> cases = {
      {"site asks for the window title", "plugin:window|title", "main", remote(), Outcome::Refused,
       "Command plugin:window|title not allowed by ACL"},
      {"site's link interception", "plugin:opener|open_url", "main", remote(), Outcome::Refused,
       "Command plugin:opener|open_url not allowed by ACL"},
      {"site, name without prefix: checked, not 'not found'", "greet", "main", remote(),
       Outcome::Refused, "Command greet not allowed by ACL"},
      {"site, empty name", "", "main", remote(), Outcome::Refused, "Command  not allowed by ACL"},
      {"local page in main", "plugin:window|title", "main", local(), Outcome::Admitted, ""},
      {"local page in main, opener", "plugin:opener|open_url", "main", local(), Outcome::Admitted,
       ""},
      {"local page, other window", "plugin:window|title", "second", local(), Outcome::Refused,
       "Command plugin:window|title not allowed by ACL"},
      {"label only resembling main", "plugin:window|title", "main2", local(), Outcome::Refused,
       "Command plugin:window|title not allowed by ACL"},
      {"label case differs", "plugin:window|title", "Main", local(), Outcome::Refused,
       "Command plugin:window|title not allowed by ACL"},
      {"local, window close not granted", "plugin:window|close", "main", local(), Outcome::Refused,
       "Command plugin:window|close not allowed by ACL"},
      {"local, set_title not granted", "plugin:window|set_title", "main", local(), Outcome::Refused,
       "Command plugin:window|set_title not allowed by ACL"},
      {"local, open_path not granted", "plugin:opener|open_path", "main", local(), Outcome::Refused,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"local, unknown extension command", "plugin:nothing|here", "main", local(), Outcome::Refused,
       "Command plugin:nothing|here not allowed by ACL"},
      {"local, program command", "greet", "main", local(), Outcome::NotFound,
       "Command greet not found"},
      {"prefix is case-sensitive", "PLUGIN:window|title", "main", local(), Outcome::NotFound,
       "Command PLUGIN:window|title not found"},
      {"channel fetch from the site", std::string(kChannelFetchCommand), "main", remote(),
       Outcome::Exempt, ""},
      {"channel fetch from any window", std::string(kChannelFetchCommand), "other", local(),
       Outcome::Exempt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // The same label is passed as both the window and the webview label, so a grant can match on
    // either one.
    const auto decision = check_access(program_data(), {c.command, c.window, c.window, c.origin});
    EXPECT_EQ(decision.outcome, c.outcome);
    EXPECT_EQ(decision.message, c.message);
    // Only an admitted decision carries entries. There is exactly one here, because each granted
    // command has a single entry.
    EXPECT_EQ(decision.entries.size(), c.outcome == Outcome::Admitted ? 1u : 0u);
    if (c.outcome == Outcome::Admitted) {
      // The decision points at the entry stored in the data itself, which is why this compares
      // addresses within the one cached instance.
      EXPECT_EQ(decision.entries.front(), &program_data().allowed_commands.at(c.command).front());
    }
  }
}

// ---- Resolution and check with data of the test's own -------------------------------------

Permission allow(std::string identifier, std::vector<std::string> commands) {
  // Builds a permission that allows bare command names. Resolution adds the extension prefix, so
  // command "a" under extension "ext" becomes "plugin:ext|a".
  Permission p;
  p.identifier = std::move(identifier);
  p.commands_allowed = std::move(commands);
  return p;
}

// Same as allow, but the listed names go into commands_denied.
Permission deny(std::string identifier, std::vector<std::string> commands) {
  Permission p;
  p.identifier = std::move(identifier);
  p.commands_denied = std::move(commands);
  return p;
}

// Keys permissions by their identifier. An empty default_set leaves default_set unset rather than
// holding an empty set, and every named set gets the id it is keyed by.
PermissionManifest manifest(std::vector<Permission> permissions,
                            std::vector<std::string> default_set = {},
                            std::map<std::string, std::vector<std::string>> sets = {}) {
  PermissionManifest m;
  for (auto& p : permissions) m.permissions.emplace(p.identifier, std::move(p));
  if (!default_set.empty()) m.default_set = PermissionSet{"default", "", std::move(default_set)};
  for (auto& [id, members] : sets) m.sets.emplace(id, PermissionSet{id, "", std::move(members)});
  return m;
}

// Every test capability uses the identifier "test". The default origin fits local requests, as the
// check tests below show.
Capability capability(std::vector<std::string> permissions, std::vector<std::string> windows,
                      std::vector<std::string> webviews = {}, CapabilityOrigin origin = {}) {
  return Capability{"test", std::move(windows), std::move(webviews), std::move(origin),
                    std::move(permissions)};
}

// A resolution failure is recorded together with the resolver's message, and empty data is
// returned so that the test's later expectations fail instead of crashing.
PermissionData resolve_or_fail(PermissionManifests manifests, std::vector<Capability> caps) {
  auto data = resolve_permissions(std::move(manifests), caps);
  EXPECT_TRUE(data.has_value()) << (data ? "" : data.error().message);
  return data ? std::move(data).value() : PermissionData{};
}

TEST(PermissionResolution, ExpandsSetsRecursivelyWithoutDuplicates) {
  PermissionManifests manifests;
  // Sets in another manifest are referenced as "extension:set", here "core:window:default" and
  // "core:window:extra".
  manifests.emplace("core", manifest({}, {"core:window:default", "core:window:extra"}));
  manifests.emplace(
      "core:window",
      manifest({allow("allow-title", {"title"}), allow("allow-both", {"title", "center"}),
                allow("allow-hide", {"hide"})},
               {"allow-title", "nested"},
               {{"nested", {"allow-both", "allow-title"}}, {"extra", {"nested", "allow-hide"}}}));
  // Resolving "core:default" walks core's default set into window's default and extra sets, and
  // then into "nested" from both. The "core:" prefix is dropped in command names, so "title"
  // becomes "plugin:window|title".
  const auto data = resolve_or_fail(std::move(manifests), {capability({"core:default"}, {"m*"})});

  std::map<std::string, std::size_t> entries;
  for (const auto& [name, list] : data.allowed_commands) entries[name] = list.size();
  // "title" is reached four times through two permissions: one entry per permission.
  EXPECT_EQ(entries, (std::map<std::string, std::size_t>{{"plugin:window|center", 1},
                                                         {"plugin:window|hide", 1},
                                                         {"plugin:window|title", 2}}));
}

TEST(PermissionResolution, ReportsBadReferencesAndCycles) {
  struct Case {
    const char* behaviour;
    std::vector<std::string> set;
    std::map<std::string, std::vector<std::string>> sets;
    std::vector<std::string> capability_refs;
    std::string message_part;
  };
  // "default" naming itself is a direct cycle. In the last case, "one" leads to "two", which leads
  // back to "ext:one" through a qualified reference. "default" in a capability lacks the "ext:"
  // prefix, so it refers to no extension.
  const std::vector<Case> cases = {
      {"unknown permission", {"allow-nothing"}, {}, {"ext:default"}, "allow-nothing"},
      {"unknown extension", {"other:default"}, {}, {"ext:default"}, "other"},
      {"unknown capability reference", {"allow-a"}, {}, {"ext:missing"}, "ext:missing"},
      {"capability reference without extension", {"allow-a"}, {}, {"default"}, "default"},
      {"set naming itself", {"default"}, {}, {"ext:default"}, "cycle"},
      {"cycle through two sets",
       {"allow-a", "one"},
       {{"one", {"two"}}, {"two", {"ext:one"}}},
       {"ext:default"},
       "cycle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    PermissionManifests manifests;
    // Each case installs its set as the default set of "ext", beside the one real permission
    // "allow-a".
    manifests.emplace("ext", manifest({allow("allow-a", {"a"})}, c.set, c.sets));
    const std::vector<Capability> caps = {capability(c.capability_refs, {"main"})};
    const auto data = resolve_permissions(std::move(manifests), caps);
    ASSERT_FALSE(data.has_value());
    // Only checks that the message contains the offending reference or the word "cycle", not its
    // full wording.
    EXPECT_NE(data.error().message.find(c.message_part), std::string::npos) << data.error().message;
  }

  PermissionManifests manifests;
  manifests.emplace("ext", manifest({allow("allow-a", {"a"})}, {"allow-a"}));
  // An unterminated bracket makes the window pattern invalid, so resolution fails.
  const std::vector<Capability> bad_pattern = {capability({"ext:default"}, {"[main"})};
  // The manifests are passed as an lvalue here, so the same manifests can serve the second call.
  EXPECT_FALSE(resolve_permissions(manifests, bad_pattern).has_value());
  // A remote capability with an empty URL list is rejected during resolution.
  const std::vector<Capability> remote_without_url = {
      capability({"ext:default"}, {"main"}, {}, {OriginKind::Remote, {}})};
  EXPECT_FALSE(resolve_permissions(manifests, remote_without_url).has_value());
}

TEST(PermissionCheck, DenyEntriesRefuseWhateverTheLabels) {
  PermissionManifests manifests;
  manifests.emplace("ext", manifest({allow("allow-a", {"a"}), deny("deny-a", {"a"}),
                                     allow("allow-b", {"b"}), deny("deny-b", {"b"})}));
  // The deny comes from a capability for another window: labels play no part in denial.
  const auto data = resolve_or_fail(
      std::move(manifests),
      {capability({"ext:allow-a", "ext:allow-b"}, {"main"}), capability({"ext:deny-a"}, {"x"}),
       capability({"ext:deny-b"}, {"main"}, {},
                  {OriginKind::Remote, {"https://elsewhere.example/*"}})});
  // The deny entry is stored even though its capability targets window "x" only.
  ASSERT_TRUE(data.denied_commands.contains("plugin:ext|a"));

  EXPECT_EQ(check_access(data, {"plugin:ext|a", "main", "main", local()}).outcome,
            Outcome::Refused);
  // A remote deny entry does not fit a local request, so the allow still admits it.
  EXPECT_EQ(check_access(data, {"plugin:ext|b", "main", "main", local()}).outcome,
            Outcome::Admitted);
}

TEST(PermissionCheck, RemoteGrantsFitOnlyMatchingRemoteUrls) {
  PermissionManifests manifests;
  manifests.emplace("ext", manifest({allow("allow-a", {"a"})}));
  const auto data = resolve_or_fail(
      std::move(manifests),
      {capability({"ext:allow-a"}, {"main"}, {},
                  {OriginKind::Remote, {"https://one.example/*", "https://two.example/app/*"}})});
  // A remote capability yields one grant entry per URL pattern, so two patterns give two entries
  // for the same permission.
  ASSERT_EQ(data.allowed_commands.at("plugin:ext|a").size(), 2u);

  struct Case {
    RequestOrigin origin;
    std::size_t kept;
  };
  // Each pattern is matched against the whole URL. "one.example.evil" fails because the pattern
  // expects a slash right after "one.example", and "http" fails the scheme. A local origin fits no
  // remote entry even when its URL matches. "kept" counts the entries that fit.
  const std::vector<Case> cases = {
      {remote("https://one.example/page"), 1},
      {remote("https://two.example/app/x?y"), 1},
      {remote("https://two.example/other"), 0},
      {remote("https://one.example.evil/"), 0},
      {remote("http://one.example/page"), 0},
      {{OriginKind::Local, "https://one.example/page"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin.url);
    const auto decision = check_access(data, {"plugin:ext|a", "main", "main", c.origin});
    EXPECT_EQ(decision.entries.size(), c.kept);
    EXPECT_EQ(decision.outcome, c.kept ? Outcome::Admitted : Outcome::Refused);
  }
}

TEST(PermissionCheck, WebviewOrWindowLabelAdmits) {
  PermissionManifests manifests;
  manifests.emplace("ext", manifest({allow("allow-a", {"a"})}));
  // The window pattern is "main" and the webview pattern is "panel-*".
  const auto data =
      resolve_or_fail(std::move(manifests), {capability({"ext:allow-a"}, {"main"}, {"panel-*"})});
  struct Case {
    const char* window;
    const char* webview;
    Outcome outcome;
  };
  // A match on either label admits the request. "panel" fails "panel-*" because the pattern needs
  // the hyphen.
  const std::vector<Case> cases = {
      {"other", "panel-1", Outcome::Admitted},
      {"main", "other", Outcome::Admitted},
      {"other", "other", Outcome::Refused},
      {"other", "panel", Outcome::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + "/" + c.webview);
    EXPECT_EQ(check_access(data, {"plugin:ext|a", c.window, c.webview, local()}).outcome,
              c.outcome);
  }
}

TEST(PermissionCheck, ScopedPermissionsCarryTheirScope) {
  Permission scoped = allow("allow-a-scoped", {"a"});
  scoped.scope_allow = std::vector<nlohmann::json>{{{"path", "/tmp/*"}}};
  scoped.scope_deny = std::vector<nlohmann::json>{{{"path", "/tmp/secret"}}};
  // This permission has no commands, only allowed scope values. It ends up as the extension's
  // global scope rather than in a command entry.
  Permission global;
  global.identifier = "global";
  global.scope_allow = std::vector<nlohmann::json>{{{"url", "https://*"}}};
  PermissionManifests manifests;
  // Extension "core:ext" gives the command name "plugin:ext|a", while its global scope stays keyed
  // by "core:ext".
  manifests.emplace("core:ext", manifest({scoped, global}, {"allow-a-scoped", "global"}));
  // Two capabilities reach the global scope; its values must appear once.
  const auto data = resolve_or_fail(
      std::move(manifests),
      {capability({"core:ext:default"}, {"main"}), capability({"core:ext:global"}, {"other"})});

  const auto decision = check_access(data, {"plugin:ext|a", "main", "main", local()});
  ASSERT_EQ(decision.outcome, Outcome::Admitted);
  ASSERT_EQ(decision.entries.size(), 1u);
  ASSERT_TRUE(decision.entries.front()->scope_id.has_value());
  // The entry's scope_id is the key for looking up its command scope.
  const ScopeValues* scope = command_scope(data, *decision.entries.front()->scope_id);
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->allow, scoped.scope_allow);
  EXPECT_EQ(scope->deny, scoped.scope_deny);

  const ScopeValues* extension_scope = global_scope(data, "core:ext");
  ASSERT_NE(extension_scope, nullptr);
  // Two capabilities reach "global", yet its values must appear once, not twice.
  EXPECT_EQ(extension_scope->allow, global.scope_allow);
  EXPECT_TRUE(extension_scope->deny.empty());
}

// ---- Origin and bridge key ----------------------------------------------------------------

TEST(RequestOrigins, OnlyTheShellsOwnSchemesAreLocal) {
  const std::vector<std::string_view> own = {"ombrevalline", "ov-bridge"};
  struct Case {
    const char* url;
    OriginKind kind;
  };
  // Only the URL's scheme decides, compared without case. A near-miss scheme, the own scheme
  // inside a query, "file" and "about" are all Remote, and so is any string that does not parse as
  // a URL, such as a bare word or an unclosed IPv6 host.
  const std::vector<Case> cases = {
      {"ombrevalline://localhost/index.html", OriginKind::Local},
      {"OMBREVALLINE://localhost/", OriginKind::Local},
      {"ov-bridge://localhost", OriginKind::Local},
      {"https://ombrevalline.us/", OriginKind::Remote},
      {"https://ombrevalline.us/?ombrevalline://localhost/", OriginKind::Remote},
      {"ombrevalline-evil://localhost/", OriginKind::Remote},
      {"ombrevallin://localhost/", OriginKind::Remote},
      {"file:///index.html", OriginKind::Remote},
      {"about:blank", OriginKind::Remote},
      {"null", OriginKind::Remote},
      {"", OriginKind::Remote},
      {"ombrevalline", OriginKind::Remote},
      {"http://[::1", OriginKind::Remote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(classify_origin(c.url, own).kind, c.kind);
  }
  // The URL is kept as given, including text that does not parse.
  EXPECT_EQ(classify_origin("https://ombrevalline.us/", own).url, "https://ombrevalline.us/");
  EXPECT_EQ(classify_origin("not a url", own).url, "not a url");
}

TEST(BridgeKey, MatchesOnlyTheSameKey) {
  const std::string key = "0123456789abcdefghij";
  struct Case {
    std::string expected;
    std::string received;
    bool matches;
  };
  // Any difference fails: the last or first character, a shorter or longer key, or a repeated key.
  // An empty expected key never matches, not even an empty received one.
  const std::vector<Case> cases = {
      {key, key, true},
      {key, "0123456789abcdefghiJ", false},
      {key, "x123456789abcdefghij", false},
      {key, key.substr(0, 19), false},
      {key, key + "k", false},
      {key, key + key, false},
      {key, "", false},
      {"", "", false},
      {"", key, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.expected + "' vs '" + c.received + "'");
    EXPECT_EQ(bridge_key_matches(c.expected, c.received), c.matches);
  }
}

TEST(BridgeKey, RejectedRequestLineNamesCommandAndSenderButNoKey) {
  const std::string key = "Kx8[9#abcdEFGH.-=+?$";
  struct Case {
    std::string command;
    RequestOrigin origin;
    KeyProblem problem;
    const char* says;
  };
  // Newlines, carriage returns and escape sequences in the command or URL must not reach the line.
  // A 100000-character command must be cut short so the line stays under 1000 bytes.
  const std::vector<Case> cases = {
      {"plugin:window|title", remote(), KeyProblem::Wrong, "wrong"},
      {"plugin:opener|open_url", local(), KeyProblem::Missing, "missing"},
      {"evil\ncommand\x1b[2J", remote("https://a.example/\r\n"), KeyProblem::Wrong, "wrong"},
      {std::string(100000, 'c'), remote(), KeyProblem::Wrong, "wrong"},
  };
  for (const auto& c : cases) {
    const auto line = describe_rejected_request(c.command, c.origin, c.problem);
    SCOPED_TRACE(line.substr(0, 300));
    EXPECT_EQ(line.find(key), std::string::npos);
    // Only the command's first four characters must appear, which leaves room for shortening or
    // escaping the rest.
    EXPECT_NE(line.find(c.command.substr(0, 4)), std::string::npos);
    EXPECT_NE(line.find(c.says), std::string::npos);
    EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos);
    EXPECT_LT(line.size(), 1000u);
  }
  // The sender's URL must appear in the line for a remote origin.
  EXPECT_NE(describe_rejected_request("plugin:window|title", remote(), KeyProblem::Wrong)
                .find("https://ombrevalline.us/"),
            std::string::npos);
}

}  // namespace
}  // namespace ov
