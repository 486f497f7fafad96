#include "shell/core/bridge/page_scripts.h"

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace ov {
namespace page_script_text {
extern const std::string_view k_web_message;
extern const std::string_view k_shell_marker;
extern const std::string_view k_transport;
extern const std::string_view k_labels;
extern const std::string_view k_bridge_core;
extern const std::string_view k_path_separators;
extern const std::string_view k_event_listener_removal;
extern const std::string_view k_drag_region;
}  // namespace page_script_text

namespace {

// The engine's own message channel is a fixed global where the engine has no per-view handler
// to capture: this text is the WebView2 form.
constexpr std::string_view kFixedChannelMessageObject =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
    "window.chrome.webview.postMessage(s) }) });";

// A JavaScript string literal; JSON's escaping is valid JavaScript, and ASCII-only output keeps
// U+2028/U+2029 and bytes of broken UTF-8 from ending up raw in the script.
std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Replaces each placeholder identifier (__OV_NAME__) with its value.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out(text);
  for (const auto& [placeholder, value] : values) {
    for (auto at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size())) {
      out.replace(at, placeholder.size(), value);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> page_start_scripts(const PageScriptOptions& options) {
  namespace text = page_script_text;
  std::vector<std::string> scripts;
  if (options.message_channel.empty()) {
    scripts.emplace_back(kFixedChannelMessageObject);
  } else {
    scripts.push_back(
        fill(text::k_web_message, {{"__OV_MESSAGE_CHANNEL__", options.message_channel}}));
  }
  scripts.emplace_back(text::k_shell_marker);
  scripts.push_back(
      fill(text::k_transport, {{"__OV_BRIDGE_KEY__", js_string(options.bridge_key)},
                               {"__OV_ENDPOINT__", js_string(options.endpoint_base)}}));
  scripts.push_back(
      fill(text::k_labels, {{"__OV_WINDOW_LABEL__", js_string(options.window_label)},
                            {"__OV_WEBVIEW_LABEL__", js_string(options.webview_label)}}));
  scripts.push_back(
      fill(text::k_bridge_core, {{"__OV_OS_NAME__", js_string(options.os_name)},
                                 {"__OV_LOCAL_SCHEME__", js_string(options.local_scheme)}}));
  scripts.push_back(fill(text::k_path_separators,
                         {{"__OV_PATH_SEPARATOR__", js_string(options.path_separator)},
                          {"__OV_PATH_DELIMITER__", js_string(options.path_delimiter)}}));
  scripts.emplace_back(text::k_event_listener_removal);
  scripts.emplace_back(text::k_drag_region);
  for (const auto& script : options.extension_scripts) {
    if (!script.empty()) scripts.push_back(script);
  }
  return scripts;
}

}  // namespace ov
