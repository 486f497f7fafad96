#pragma once

// The engine's page-to-host message channel, behind the page's `ipc` object.
//
// WebKitGTK tells a script message handler nothing about the frame that sent a message, and a
// page can see and replace window.webkit. So the handler lives in an isolated script world,
// invisible to pages: the page's `ipc.postMessage` raises a DOM event on its own window, and our
// script in the isolated world of that same frame forwards the text together with the frame's
// true URL, which page script cannot change.

#include <webkit2/webkit2.h>

#include <string>

namespace ov::linux_shell {

// The expression the page-start scripts capture as the channel: an object whose postMessage
// hands a text to the isolated world.
std::string page_message_channel_expression();

// Installs the isolated-world forwarder and its handler on a web view's content manager.
// `on_message` receives the frame's URL and the page's text.
using ChannelCallback = void (*)(WebKitWebView* view, const std::string& frame_url,
                                 const std::string& text, gpointer data);
void install_message_channel(WebKitUserContentManager* manager, WebKitWebView* view,
                             ChannelCallback on_message, gpointer data);

}  // namespace ov::linux_shell
