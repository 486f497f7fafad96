#include "shell/linux/message_channel.h"

#include <nlohmann/json.hpp>

namespace ov::linux_shell {

namespace {

constexpr const char* kWorld = "ombrevalline-shell";
constexpr const char* kHandler = "ovIpc";

// Runs in the isolated world of every frame, before any page script.
constexpr const char* kForwarder = R"js((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.ovIpc;
  if (!channel) return;
  window.addEventListener('ov-ipc-message', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    channel.postMessage(JSON.stringify({ url: String(location.href), text }));
  }, true);
})();)js";

struct Channel {
  WebKitWebView* view;
  ChannelCallback on_message;
  gpointer data;
};

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& channel = *static_cast<Channel*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  auto message = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  if (!message.is_object() || !message["url"].is_string() || !message["text"].is_string()) return;
  channel.on_message(channel.view, message["url"].get<std::string>(),
                     message["text"].get<std::string>(), channel.data);
}

void delete_channel(gpointer data, GClosure*) {
  delete static_cast<Channel*>(data);
}

}  // namespace

std::string page_message_channel_expression() {
  // Built from references taken at document start, so a page replacing window.dispatchEvent
  // or CustomEvent later changes nothing.
  return "((target, dispatch, Event) => ({ postMessage: (text) => dispatch.call(target, "
         "new Event('ov-ipc-message', { detail: String(text) })) }))"
         "(window, EventTarget.prototype.dispatchEvent, CustomEvent)";
}

void install_message_channel(WebKitUserContentManager* manager, WebKitWebView* view,
                             ChannelCallback on_message, gpointer data) {
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
  std::string signal = std::string("script-message-received::") + kHandler;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_script_message),
                        new Channel{view, on_message, data}, delete_channel, GConnectFlags{});
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kForwarder, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace ov::linux_shell
