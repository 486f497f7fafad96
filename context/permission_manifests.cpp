/*
 * Produces the permission data that bridge requests are checked against. Each extension is written
 * compactly as an ExtensionSource; make_manifest expands every command into an allow- and a deny-
 * permission with hyphenated names and turns the source's default lists into a set named default.
 * permission_manifests keys one manifest per source, then adds the opener's URL-scope permission,
 * which no command list produces. build_permission_data resolves those manifests against the
 * single capability, which grants core:default and opener:default to the window main for local
 * pages, and aborts if resolution fails.
 */
#include "context/permission_manifests.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace ov::context {

namespace {

using Names = std::vector<std::string_view>;

// One extension as written down: its commands (each gets an allow- and a deny- permission)
// and its default set, either as permission references or, where every member is the allow
// permission of a command, as those commands in the set's order.
struct ExtensionSource {
  // Key of this extension's manifest in the collection; the capability and the core set refer to
  // sets by this key followed by :default.
  std::string_view key;
  // Every command yields exactly two permissions, e.g. close in core:resources becomes allow-close
  // and deny-close. The core entry lists none.
  Names commands = {};
  // Permission identifiers copied as written, e.g. allow-version, so they must use the hyphenated
  // spelling make_manifest generates; they go into the set before any converted commands.
  Names default_references = {};
  // Commands converted to allow identifiers in this order, e.g. set_as_app_menu becomes
  // allow-set-as-app-menu. Each entry below fills either this list or default_references, never
  // both.
  Names default_allowed_commands = {};
};

// The shell-version command reports the desktop shell's own version.
const std::vector<ExtensionSource>& extension_sources() {
  // Built once on first call and returned by reference. The core entry has no commands of its own:
  // its default set only references the default sets of the core:* entries. The opener's default
  // set names allow-default-urls, which make_manifest never creates; that permission exists only
  // because permission_manifests adds it afterwards.
  static const std::vector<ExtensionSource> sources = {
      {
          .key = "core",
          .default_references = {"core:path:default", "core:event:default", "core:window:default",
                                 "core:webview:default", "core:app:default", "core:image:default",
                                 "core:resources:default", "core:menu:default",
                                 "core:tray:default"},
      },
      {
          .key = "core:app",
          .commands = {"app_hide", "app_show", "bundle_type", "default_window_icon",
                       "fetch_data_store_identifiers", "identifier", "name", "register_listener",
                       "remove_data_store", "remove_listener", "set_app_theme",
                       "set_dock_visibility", "supports_multiple_windows", "version",
                       "toolkit_version"},
          .default_references = {"allow-version", "allow-name", "allow-toolkit-version",
                                 "allow-identifier", "allow-bundle-type", "allow-register-listener",
                                 "allow-remove-listener", "allow-supports-multiple-windows"},
      },
      {
          .key = "core:event",
          .commands = {"emit", "emit_to", "listen", "unlisten"},
          .default_references = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"},
      },
      {
          .key = "core:image",
          .commands = {"from_bytes", "from_path", "new", "rgba", "size"},
          .default_references = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                 "allow-size"},
      },
      {
          .key = "core:menu",
          .commands = {"append",
                       "create_default",
                       "get",
                       "insert",
                       "is_checked",
                       "is_enabled",
                       "items",
                       "new",
                       "popup",
                       "prepend",
                       "remove",
                       "remove_at",
                       "set_accelerator",
                       "set_as_app_menu",
                       "set_as_help_menu_for_nsapp",
                       "set_as_window_menu",
                       "set_as_windows_menu_for_nsapp",
                       "set_checked",
                       "set_enabled",
                       "set_icon",
                       "set_text",
                       "text"},
          .default_allowed_commands = {"new",
                                       "append",
                                       "prepend",
                                       "insert",
                                       "remove",
                                       "remove_at",
                                       "items",
                                       "get",
                                       "popup",
                                       "create_default",
                                       "set_as_app_menu",
                                       "set_as_window_menu",
                                       "text",
                                       "set_text",
                                       "is_enabled",
                                       "set_enabled",
                                       "set_accelerator",
                                       "set_as_windows_menu_for_nsapp",
                                       "set_as_help_menu_for_nsapp",
                                       "is_checked",
                                       "set_checked",
                                       "set_icon"},
      },
      {
          .key = "core:path",
          .commands = {"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                       "resolve", "resolve_directory"},
          .default_references = {"allow-resolve-directory", "allow-resolve", "allow-normalize",
                                 "allow-join", "allow-dirname", "allow-extname", "allow-basename",
                                 "allow-is-absolute"},
      },
      {
          .key = "core:resources",
          .commands = {"close"},
          .default_references = {"allow-close"},
      },
      {
          .key = "core:tray",
          .commands = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                       "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                       "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
          .default_allowed_commands = {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu",
                                       "set_tooltip", "set_title", "set_visible",
                                       "set_temp_dir_path", "set_icon_as_template",
                                       "set_icon_with_as_template", "set_show_menu_on_left_click"},
      },
      {
          .key = "core:webview",
          .commands = {"clear_all_browsing_data", "create_webview", "create_webview_window",
                       "get_all_webviews", "internal_toggle_devtools", "print", "reparent",
                       "set_webview_auto_resize", "set_webview_background_color",
                       "set_webview_focus", "set_webview_position", "set_webview_size",
                       "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
                       "webview_show", "webview_size"},
          .default_references = {"allow-get-all-webviews", "allow-webview-position",
                                 "allow-webview-size", "allow-internal-toggle-devtools"},
      },
      {
          .key = "core:window",
          .commands = {"activity_name",
                       "available_monitors",
                       "center",
                       "close",
                       "create",
                       "current_monitor",
                       "cursor_position",
                       "destroy",
                       "get_all_windows",
                       "hide",
                       "inner_position",
                       "inner_size",
                       "internal_toggle_maximize",
                       "is_always_on_top",
                       "is_closable",
                       "is_decorated",
                       "is_enabled",
                       "is_focused",
                       "is_fullscreen",
                       "is_maximizable",
                       "is_maximized",
                       "is_minimizable",
                       "is_minimized",
                       "is_resizable",
                       "is_visible",
                       "maximize",
                       "minimize",
                       "monitor_from_point",
                       "outer_position",
                       "outer_size",
                       "primary_monitor",
                       "request_user_attention",
                       "scale_factor",
                       "scene_identifier",
                       "set_always_on_bottom",
                       "set_always_on_top",
                       "set_background_color",
                       "set_badge_count",
                       "set_badge_label",
                       "set_closable",
                       "set_content_protected",
                       "set_cursor_grab",
                       "set_cursor_icon",
                       "set_cursor_position",
                       "set_cursor_visible",
                       "set_decorations",
                       "set_effects",
                       "set_enabled",
                       "set_focus",
                       "set_focusable",
                       "set_fullscreen",
                       "set_icon",
                       "set_ignore_cursor_events",
                       "set_max_size",
                       "set_maximizable",
                       "set_min_size",
                       "set_minimizable",
                       "set_overlay_icon",
                       "set_position",
                       "set_progress_bar",
                       "set_resizable",
                       "set_shadow",
                       "set_simple_fullscreen",
                       "set_size",
                       "set_size_constraints",
                       "set_skip_taskbar",
                       "set_theme",
                       "set_title",
                       "set_title_bar_style",
                       "set_visible_on_all_workspaces",
                       "show",
                       "start_dragging",
                       "start_resize_dragging",
                       "theme",
                       "title",
                       "toggle_maximize",
                       "unmaximize",
                       "unminimize"},
          .default_allowed_commands = {"get_all_windows",    "scale_factor",
                                       "inner_position",     "outer_position",
                                       "inner_size",         "outer_size",
                                       "is_fullscreen",      "is_minimized",
                                       "is_maximized",       "is_focused",
                                       "is_decorated",       "is_resizable",
                                       "is_maximizable",     "is_minimizable",
                                       "is_closable",        "is_visible",
                                       "is_enabled",         "title",
                                       "current_monitor",    "primary_monitor",
                                       "monitor_from_point", "available_monitors",
                                       "cursor_position",    "theme",
                                       "is_always_on_top",   "activity_name",
                                       "scene_identifier",   "internal_toggle_maximize"},
      },
      {
          .key = "opener",
          .commands = {"open_path", "open_url", "reveal_item_in_dir"},
          .default_references = {"allow-open-url", "allow-reveal-item-in-dir",
                                 "allow-default-urls"},
      },
  };
  return sources;
}

// The opener's permission that carries the URL scope and names no command.
Permission opener_default_urls() {
  // Default-constructed, then given only an identifier and an allow scope, so it lists no allowed
  // or denied command.
  Permission permission;
  permission.identifier = "allow-default-urls";
  permission.scope_allow = std::vector<nlohmann::json>{
      {{"url", "mailto:*"}},
      {{"url", "tel:*"}},
      {{"url", "http://*"}},
      {{"url", "https://*"}},
  };
  return permission;
}

// "set_title" -> "set-title": permission identifiers are written with hyphens.
std::string hyphenated(std::string_view command) {
  // Copies the command and replaces each underscore, e.g. reveal_item_in_dir becomes
  // reveal-item-in-dir; other characters are kept, and an empty command stays empty.
  std::string name(command);
  for (auto& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// open_url gives allow-open-url, the same text the opener's default_references spell out by hand.
std::string allow_identifier(std::string_view command) {
  return "allow-" + hyphenated(command);
}
// Deny identifiers are generated for every command, but none is referenced by any default set or
// by the capability here.
std::string deny_identifier(std::string_view command) {
  return "deny-" + hyphenated(command);
}

PermissionManifest make_manifest(const ExtensionSource& source) {
  PermissionManifest manifest;
  // For each command, the allow permission lists it in commands_allowed and the deny permission
  // lists it in commands_denied; nothing else is set on either.
  for (const auto command : source.commands) {
    Permission allow;
    allow.identifier = allow_identifier(command);
    allow.commands_allowed = {std::string(command)};
    Permission deny;
    deny.identifier = deny_identifier(command);
    deny.commands_denied = {std::string(command)};
    // Both entries are keyed by their identifier, the name that default sets and references use to
    // reach them.
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }

  // Every extension's set is called default with an empty description, matching the :default
  // suffix in the capability's and the core set's references.
  PermissionSet set{.identifier = "default", .description = "", .permissions = {}};
  // References go in verbatim and first, converted commands after, each list keeping its written
  // order; nothing here checks that a reference names an existing permission.
  for (const auto reference : source.default_references) set.permissions.emplace_back(reference);
  for (const auto command : source.default_allowed_commands) {
    set.permissions.push_back(allow_identifier(command));
  }
  manifest.default_set = std::move(set);
  return manifest;
}

// Builds one manifest per source, keyed by its key, then patches the opener manifest. The patch
// must follow the loop because the loop creates the opener manifest, and the opener entry must
// stay in extension_sources for at to find it.
PermissionManifests permission_manifests() {
  PermissionManifests manifests;
  for (const auto& source : extension_sources()) {
    manifests.emplace(std::string(source.key), make_manifest(source));
  }
  auto urls = opener_default_urls();
  manifests.at("opener").permissions.emplace(urls.identifier, std::move(urls));
  return manifests;
}

// The only capability: identifier default, the name the manifest's capability reference uses; only
// window main, no webview labels, local origin with no remote URLs, and the two default sets.
// Pages from other origins or other windows fall outside it, which is what the refused cases in
// core_bench.cpp expect.
std::vector<Capability> capabilities() {
  return {Capability{
      .identifier = "default",
      .windows = {"main"},
      .webviews = {},
      .origin = {.kind = OriginKind::Local, .remote_urls = {}},
      .permissions = {"core:default", "opener:default"},
  }};
}

}  // namespace

// Resolves the manifests against the capabilities on every call, without caching; the benchmark
// keeps its own static copy, while build_app_context calls this once per context.
PermissionData build_permission_data() {
  const auto granted = capabilities();
  auto data = resolve_permissions(permission_manifests(), granted);
  // On failure the resolver's message is printed before the abort; the input is constant, so a
  // failure means the build itself is wrong.
  if (!data) {
    std::cerr << "permission data: " << data.error().message << std::endl;
    std::abort();
  }
  return std::move(data).value();
}

}  // namespace ov::context
