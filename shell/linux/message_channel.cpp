#include "shell/linux/message_channel.h"

#include <optional>
#include <string>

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
    channel.postMessage({ url: String(location.href), text });
  }, true);
})();)js";

struct Channel {
  WebKitWebView* view;
  ChannelCallback on_message;
  gpointer data;
};

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  JSCValue* property = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (jsc_value_is_string(property)) {
    // As bytes, so a NUL inside the text does not cut it short.
    GBytes* bytes = jsc_value_to_string_as_bytes(property);
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text.emplace(chars != nullptr ? chars : "", size);
    g_bytes_unref(bytes);
  }
  g_object_unref(property);
  return text;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& channel = *static_cast<Channel*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(value)) return;
  // The message arrives as an object, not as JSON text: a page's huge message is then only
  // copied here and refused by the bridge's size limit, never parsed on the UI thread.
  std::optional<std::string> url = string_property(value, "url");
  std::optional<std::string> text = string_property(value, "text");
  if (!url || !text) return;
  channel.on_message(channel.view, *url, *text, channel.data);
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
