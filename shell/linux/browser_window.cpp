// A top-level GTK window whose whole client area is one WebKitGTK web view.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "shell/linux/app_impl.h"
#include "shell/linux/engine_quirks.h"
#include "shell/linux/file_drop_target.h"
#include "shell/linux/message_channel.h"

namespace ov::linux_shell {

namespace {

using shell_detail::AppImpl;

// New-window requests (window.open, target=_blank, "Open Link in New Window"): no view is given,
// so nothing opens anywhere.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// window.close(): the web view goes, the window stays until the user closes it.
gboolean on_close(WebKitWebView* view, gpointer) {
  gtk_widget_destroy(GTK_WIDGET(view));
  return TRUE;
}

// Both look their window up afresh: the window's own destroy handler runs before its children
// are destroyed, so no entry pointer may be kept across them.
void on_view_destroyed(GtkWidget* view, gpointer data) {
  auto& app = *static_cast<AppImpl*>(data);
  if (BrowserWindow* entry = app.find_by_view(WEBKIT_WEB_VIEW(view))) entry->view = nullptr;
}

void on_window_destroyed(GtkWidget* window, gpointer data) {
  auto& app = *static_cast<AppImpl*>(data);
  auto& windows = app.windows;
  windows.erase(
      std::remove_if(windows.begin(), windows.end(),
                     [&](const auto& entry) { return GTK_WIDGET(entry->window) == window; }),
      windows.end());
  // The last window is gone: nothing in this program objects to the exit.
  if (windows.empty()) gtk_main_quit();
}

// Every navigation of the view goes ahead unless a registered extension objects. Requests for a
// new window are not navigations of this view: they end in on_create.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto& app = *static_cast<AppImpl*>(data);
  BrowserWindow* entry = app.find_by_view(view);
  if (entry == nullptr) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request =
      action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (navigation_allowed(app.extensions, {entry->label, uri != nullptr ? uri : ""})) {
    return FALSE;  // the engine's default: go ahead
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  auto& app = *static_cast<AppImpl*>(data);
  BrowserWindow* entry = app.find_by_view(view);
  if (entry == nullptr) return;
  const char* uri = webkit_web_view_get_uri(view);
  notify_page_load(app.extensions, {entry->label, uri != nullptr ? uri : "",
                                    event == WEBKIT_LOAD_STARTED ? PageLoadStage::started
                                                                 : PageLoadStage::finished});
}

void on_channel_message(WebKitWebView* view, const std::string& frame_url, const std::string& text,
                        gpointer data) {
  auto& app = *static_cast<AppImpl*>(data);
  BrowserWindow* entry = app.find_by_view(view);
  if (entry == nullptr || !app.bridge) return;
  app.bridge->handle_channel_message(text, frame_url, SenderLabels{entry->label, entry->label});
}

WebKitSettings* make_settings() {
  return webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-developer-extras", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "media-playback-requires-user-gesture",
      FALSE, "javascript-can-open-windows-automatically", FALSE, nullptr);
}

WebKitUserContentManager* make_content_manager(AppImpl& app) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  for (const std::string& source : app.page_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  return manager;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return;
  }
  // The pixels are constant data of the program: referenced, never copied or freed.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// Centred on the primary monitor with the window's own size, and not fitted into the monitor: a
// monitor smaller than the window gives a position above and to the left of its corner.
void centre_on_primary_monitor(GtkWindow* window, LogicalSize size) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int x = area.x + (area.width - static_cast<int>(size.width)) / 2;
  int y = area.y + (area.height - static_cast<int>(size.height)) / 2;
  gtk_window_move(window, x, y);
}

}  // namespace

Expected<BrowserWindow*> create_browser_window(AppImpl& app, const WindowSettings& settings) {
  if (app.find_window(settings.label) != nullptr) {
    return Error{"a window labelled \"" + settings.label + "\" exists already"};
  }
  WebKitWebContext* context = app.web_context_for(settings.data_directory);
  if (context == nullptr) return Error{"the web view engine could not be set up"};

  auto owned = std::make_unique<BrowserWindow>();
  BrowserWindow* entry = owned.get();
  entry->label = settings.label;
  entry->creation_url = settings.external_url;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  entry->window = GTK_WINDOW(window);
  gtk_window_set_title(entry->window, settings.title.c_str());
  LogicalSize size = settings.inner_size;
  if (settings.min_inner_size) {
    size.width = std::max(size.width, settings.min_inner_size->width);
    size.height = std::max(size.height, settings.min_inner_size->height);
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(settings.min_inner_size->width);
    hints.min_height = static_cast<int>(settings.min_inner_size->height);
    gtk_window_set_geometry_hints(entry->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_default_size(entry->window, static_cast<int>(size.width),
                              static_cast<int>(size.height));
  gtk_window_set_resizable(entry->window, settings.resizable);
  set_icon(entry->window, settings.icon ? *settings.icon : app.context.default_window_icon);
  if (settings.centred) centre_on_primary_monitor(entry->window, size);

  WebKitSettings* web_settings = make_settings();
  WebKitUserContentManager* content = make_content_manager(app);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "settings", web_settings, "user-content-manager",
                                            content, "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(web_settings);
  entry->view = view;
  install_message_channel(content, view, on_channel_message, &app);
  g_object_unref(content);

  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  quirks::disable_pinch_zoom(view);
  // Connected before the navigation check, so that those clicks are refused outright.
  quirks::refuse_new_context_link_clicks(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &app);
  install_file_drop_target(view, app);
  // Nothing follows the page's title, downloads or permission requests: the window keeps its
  // title and the engine's own handling applies to the rest.
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), &app);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &app);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  app.windows.push_back(std::move(owned));

  webkit_web_view_load_uri(view, settings.external_url.c_str());
  gtk_widget_show_all(window);
  if (settings.fullscreen) gtk_window_fullscreen(entry->window);
  gtk_window_present(entry->window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return entry;
}

}  // namespace ov::linux_shell
