#pragma once

// The Windows backend's application state, shared by its translation units. Everything here is
// touched on the main thread (the window thread, a single-threaded COM apartment) only, except
// the task queue.

#include <windows.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/application.h"
#include "shell/core/bridge/app_shell_host.h"
#include "shell/core/bridge/bridge.h"
#include "shell/core/bridge/extension.h"
#include "shell/windows/com_support.h"
#include "shell/windows/drop_target.h"
#include "shell/windows/webview2_api.h"

namespace ov::shell_detail {
class AppImpl;
}

namespace ov::windows_shell {

class DropTarget;

// The local content origin and the bridge endpoint: hosts of ours under http, answered by web
// resource interception (the engine serves no scheme of an application's own as a secure one).
inline constexpr std::string_view kLocalOrigin = "http://ombrevalline.localhost";
inline constexpr std::string_view kBridgeEndpoint = "http://ov-bridge.localhost/";

// Posted to the message window: run the queued tasks.
inline constexpr UINT kRunTasksMessage = WM_APP + 1;

// One window with its one web view; both carry the same label.
struct BrowserWindow {
  shell_detail::AppImpl* app = nullptr;
  std::string label;
  std::string creation_url;  // the URL the web view was created with
  HWND window = nullptr;     // the top-level window
  HWND container = nullptr;  // the web view's container; null once a page has closed it
  HICON icon = nullptr;
  std::optional<LogicalSize> min_inner_size;
  ComPtr<wv2::ICoreWebView2Environment> environment;
  ComPtr<wv2::ICoreWebView2Controller4> controller;
  ComPtr<wv2::ICoreWebView2> webview;
  ComPtr<DropTarget> drop_target;
  std::vector<HWND> drop_windows;  // the engine's windows our drop target is registered on
};

// An intercepted bridge request waiting for its answer.
struct PendingResponse {
  std::string label;
  ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs> args;
  ComPtr<wv2::ICoreWebView2Deferral> deferral;
};

}  // namespace ov::windows_shell

namespace ov::shell_detail {

class AppImpl {
 public:
  AppImpl(AppContext context, std::string bridge_key, std::vector<Extension> extensions,
          SetupHook setup, HWND message_window);
  ~AppImpl();

  AppContext context;
  std::string bridge_key;
  SetupHook setup = nullptr;
  std::vector<Extension> extensions;      // for their navigation and page-load hooks
  std::vector<std::string> page_scripts;  // in the order the web view runs them
  std::unique_ptr<AppShellHost> host;
  std::unique_ptr<Bridge> bridge;
  HWND message_window = nullptr;

  // Open windows in creation order; a window leaves the list when it is destroyed.
  std::vector<std::unique_ptr<windows_shell::BrowserWindow>> windows;
  // One engine environment per profile folder, made on first use.
  std::map<std::filesystem::path, windows_shell::ComPtr<wv2::ICoreWebView2Environment>>
      environments;
  std::map<std::uint64_t, windows_shell::PendingResponse> pending_responses;
  std::uint64_t next_pending_id = 1;

  windows_shell::BrowserWindow* find_window(std::string_view label);
  windows_shell::BrowserWindow* find_by_handle(HWND window);

  // Any thread.
  void post(std::function<void()> task);
  // Main thread: runs what is queued.
  void run_tasks();

 private:
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace ov::shell_detail

namespace ov::windows_shell {

// Creates the window and its web view (browser_window.cpp).
Expected<BrowserWindow*> create_browser_window(shell_detail::AppImpl& app,
                                               const WindowSettings& settings);

// Registers the window classes (browser_window.cpp); false when the system refuses.
bool register_window_classes(HINSTANCE instance);

// Destroys a page's web view and its container; the window stays (browser_window.cpp).
void close_webview(shell_detail::AppImpl& app, BrowserWindow& entry);

}  // namespace ov::windows_shell
