// The engine with nothing of ours: one GTK window with one WebKitGTK web view, the program's
// window size and web view settings and a profile folder of the same shape, but no page-start
// scripts, no application context, no bridge and no local content origin. Comparing the program
// with this window shows what the shell itself costs; comparing this window with the engine's
// own sample browser shows what the engine costs.
//
// It also answers one scheme of its own, "ovbench-echo", with the refusal text straight from the
// UI thread: the smallest custom-scheme round trip the engine can make, the reference for the
// bridge figures.
//
// Usage: ov_bench_bare_window <url> <profile folder> [<width>x<height>]
// The size defaults to the program's window; the engine's sample browser opens 1024x768.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kEchoScheme = "ovbench-echo";
constexpr const char* kEchoAnswer = "Command plugin:window|title not allowed by ACL";

void on_echo_request(WebKitURISchemeRequest* request, gpointer) {
  std::string origin = "*";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(headers, "Origin")) origin = value;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(kEchoAnswer, -1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, -1);
  webkit_uri_scheme_response_set_status(response, 403, nullptr);
  SoupMessageHeaders* answer_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(answer_headers, "Content-Type", "text/plain; charset=utf-8");
  soup_message_headers_append(answer_headers, "Access-Control-Allow-Origin", origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response, answer_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

WebKitWebContext* make_context(const std::string& profile) {
  std::string cache = profile + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  std::string cookies = profile + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_website_data_manager_set_itp_enabled(manager, TRUE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kEchoScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kEchoScheme);
  webkit_web_context_register_uri_scheme(context, kEchoScheme, on_echo_request, nullptr, nullptr);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1280;
  int height = 820;
  if ((argc != 3 && argc != 4) ||
      (argc == 4 &&
       (std::sscanf(argv[3], "%dx%d", &width, &height) != 2 || width < 1 || height < 1))) {
    std::fprintf(stderr, "usage: %s <url> <profile folder> [<width>x<height>]\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  WebKitWebContext* context = make_context(argv[2]);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare engine window");
  GdkGeometry hints{};
  hints.min_width = width < 980 ? width : 980;
  hints.min_height = height < 640 ? height : 640;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-developer-extras", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "media-playback-requires-user-gesture",
      FALSE, "javascript-can-open-windows-automatically", FALSE, nullptr);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                              "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(context);

  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
