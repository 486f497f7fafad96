#pragma once

// The scripts the shell runs at the start of every document of every web view, frames
// included, whatever the document's origin. They must never throw, in any document.

#include <string>
#include <vector>

namespace ov {

struct PageScriptOptions {
  std::string bridge_key;  // this run's; it appears in the bridge transport script only
  // Base URL of the bridge endpoint; the command name is appended, percent-encoded.
  std::string endpoint_base = "ov-bridge://localhost/";
  // JavaScript expression naming the engine's page-to-host message channel, captured once at
  // document start so a page replacing it later cannot redirect our messages
  // (e.g. "window.webkit.messageHandlers.ovIpc"). Empty: the engine's own fixed global
  // (window.chrome.webview), as on Windows.
  std::string message_channel;
  std::string window_label = "main";
  std::string webview_label = "main";
  std::string os_name = "linux";  // "windows" on Windows
  // Scheme of the shell's local origins: "http" on Windows, our custom scheme elsewhere.
  std::string local_scheme = "ombrevalline";
  std::string path_separator = "/";  // "\\" on Windows
  std::string path_delimiter = ":";  // ";" on Windows
  // Each registered extension's start script, in registration order (Extension::start_script).
  std::vector<std::string> extension_scripts;
};

// In the order the web view must run them: the web-message object; the shell marker and the
// bridge object; the bridge transport (with the bridge key); the window and web view labels;
// the bridge core (invoke, callbacks, file URLs, events); the path separators; the event
// listener removal; the drag-region script; then each extension script.
std::vector<std::string> page_start_scripts(const PageScriptOptions& options);

}  // namespace ov
