// The two schemes the shell answers itself: the local content origin (from the embedded asset
// table) and the bridge endpoint (handed to the bridge). Both are registered secure: the engine
// refuses a fetch from an https page to an insecure scheme before our handler ever sees it.

#include <libsoup/soup.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "shell/core/local_origin.h"
#include "shell/linux/app_impl.h"
#include "shell/linux/gtk_shell_host.h"

namespace ov::linux_shell {

namespace {

using shell_detail::AppImpl;

GQuark scheme_error_quark() {
  return g_quark_from_static_string("ov-shell-scheme-error");
}

void finish(WebKitURISchemeRequest* request, int status,
            const std::vector<std::pair<std::string, std::string>>& headers, GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    // The page sees only the header map; the content type is also given separately so that
    // the engine itself knows what it loads (a document, for the local page).
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void fail(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(scheme_error_quark(), 1, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// ---- Local content origin ---------------------------------------------------------------

void on_local_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<AppImpl*>(data);
  BrowserWindow* entry = app.find_by_view(webkit_uri_scheme_request_get_web_view(request));
  if (entry == nullptr) {
    fail(request, "no web view of this application made the request");
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  LocalAnswer answer =
      answer_local_request(app.context.assets, uri ? uri : "", kLocalOrigin, entry->creation_url);
  GBytes* body = g_bytes_new(answer.body.data(), answer.body.size());
  finish(request, answer.status, answer.headers, body);
  g_bytes_unref(body);
}

// ---- Bridge endpoint --------------------------------------------------------------------

// One endpoint request while its body is read and its answer awaited. Holds a reference to
// the engine's request so it can be finished later, from another callback.
struct PendingBridgeRequest {
  AppImpl* app = nullptr;
  WebKitURISchemeRequest* request = nullptr;
  EndpointRequest fields;
  std::size_t limit = 0;  // stop reading once the body is known to be too large
};

void finish_on_main(WebKitURISchemeRequest* request, EndpointResponse response) {
  GBytes* body = g_bytes_new(response.body.data(), response.body.size());
  finish(request, response.status, response.headers, body);
  g_bytes_unref(body);
  g_object_unref(request);
}

void hand_to_bridge(std::unique_ptr<PendingBridgeRequest> pending) {
  WebKitURISchemeRequest* request = pending->request;  // our reference moves to the reply
  auto replied = std::make_shared<std::atomic<bool>>(false);
  EndpointReply reply = [request, replied](EndpointResponse response) {
    if (replied->exchange(true)) return;
    run_on_main_thread([request, response = std::move(response)]() mutable {
      finish_on_main(request, std::move(response));
    });
  };
  pending->app->bridge->handle_endpoint_request(std::move(pending->fields), std::move(reply));
}

void read_more(GInputStream* stream, std::unique_ptr<PendingBridgeRequest> pending);

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingBridgeRequest> pending(static_cast<PendingBridgeRequest*>(data));
  GInputStream* stream = G_INPUT_STREAM(source);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(stream, result, &error);
  if (chunk == nullptr) {
    fail(pending->request, error != nullptr ? error->message : "cannot read the request body");
    if (error != nullptr) g_error_free(error);
    g_object_unref(pending->request);
    g_object_unref(stream);
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (size > 0) pending->fields.body.append(bytes, size);
  g_bytes_unref(chunk);
  if (size == 0 || pending->fields.body.size() > pending->limit) {
    g_object_unref(stream);
    hand_to_bridge(std::move(pending));
    return;
  }
  read_more(stream, std::move(pending));
}

void read_more(GInputStream* stream, std::unique_ptr<PendingBridgeRequest> pending) {
  g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, on_body_read,
                                  pending.release());
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<AppImpl*>(data);
  BrowserWindow* entry = app.find_by_view(webkit_uri_scheme_request_get_web_view(request));
  if (entry == nullptr || !app.bridge) {
    fail(request, "no web view of this application made the request");
    return;
  }
  auto pending = std::make_unique<PendingBridgeRequest>();
  pending->app = &app;
  pending->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  pending->limit = wire::kDefaultMaxBodyBytes;
  EndpointRequest& fields = pending->fields;
  if (const char* method = webkit_uri_scheme_request_get_http_method(request))
    fields.method = method;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) fields.url = uri;
  fields.sender = SenderLabels{entry->label, entry->label};
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      fields.headers.emplace_back(name, value);
    }
    // The engine sets Origin to the requesting document's origin; a page cannot forge it, and
    // without it (a no-cors fetch) the bridge refuses the request.
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) {
      fields.origin = std::string(origin);
    }
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    hand_to_bridge(std::move(pending));
    return;
  }
  read_more(body, std::move(pending));  // the stream is ours (transfer full)
}

}  // namespace

void register_uri_schemes(WebKitWebContext* context, AppImpl& app) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (std::string_view scheme : {kLocalScheme, kBridgeScheme}) {
    std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(context, std::string(kLocalScheme).c_str(),
                                         on_local_request, &app, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(kBridgeScheme).c_str(),
                                         on_bridge_request, &app, nullptr);
}

}  // namespace ov::linux_shell
