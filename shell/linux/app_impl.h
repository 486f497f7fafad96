#pragma once

// The Linux backend's application state, shared by its translation units. Everything here is
// touched on the main thread only (the GTK thread), except where a member says otherwise.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/application.h"
#include "shell/core/bridge/app_shell_host.h"
#include "shell/core/bridge/bridge.h"
#include "shell/core/bridge/extension.h"

namespace ov::linux_shell {

// Our scheme for the local content origin, and the bridge endpoint's scheme.
inline constexpr std::string_view kLocalScheme = "ombrevalline";
inline constexpr std::string_view kLocalOrigin = "ombrevalline://localhost";
inline constexpr std::string_view kBridgeScheme = "ov-bridge";
inline constexpr std::string_view kBridgeEndpoint = "ov-bridge://localhost/";

// One window with its one web view; both carry the same label.
struct BrowserWindow {
  std::string label;
  std::string creation_url;  // the URL the web view was created with
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;  // null once a page has closed it
};

}  // namespace ov::linux_shell

namespace ov::shell_detail {

class AppImpl {
 public:
  AppImpl(AppContext context, std::string bridge_key, std::vector<Extension> extensions,
          SetupHook setup);
  ~AppImpl();

  AppContext context;
  std::string bridge_key;
  SetupHook setup = nullptr;
  // The registered extensions, for their navigation and page-load hooks (the bridge holds
  // another copy for their commands; both share each extension's state).
  std::vector<Extension> extensions;
  std::vector<std::string> page_scripts;  // in the order the web view runs them
  std::unique_ptr<AppShellHost> host;
  std::unique_ptr<Bridge> bridge;

  // Open windows in creation order; a window leaves the list when it is destroyed.
  std::vector<std::unique_ptr<linux_shell::BrowserWindow>> windows;

  linux_shell::BrowserWindow* find_window(std::string_view label);
  linux_shell::BrowserWindow* find_by_view(WebKitWebView* view);

  // One engine context per profile folder, made on first use and kept until the process ends.
  WebKitWebContext* web_context_for(const std::filesystem::path& data_directory);

 private:
  std::map<std::filesystem::path, WebKitWebContext*> web_contexts_;
};

}  // namespace ov::shell_detail

namespace ov::linux_shell {

// Registers our two schemes on a fresh engine context (uri_schemes.cpp).
void register_uri_schemes(WebKitWebContext* context, shell_detail::AppImpl& app);

// Creates the window and its web view (browser_window.cpp).
Expected<BrowserWindow*> create_browser_window(shell_detail::AppImpl& app,
                                               const WindowSettings& settings);

}  // namespace ov::linux_shell
