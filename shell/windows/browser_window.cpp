// A top-level Win32 window whose whole client area is a container window holding one web view
// of the engine, with the shell's settings, page-start scripts, local origins and drop target.

#include <windows.h>
// After windows.h.
#include <shlwapi.h>

#include <algorithm>
#include <memory>

#include "shell/core/local_origin.h"
#include "shell/windows/app_impl.h"
#include "shell/windows/drop_target.h"
#include "shell/windows/environment_options.h"
#include "shell/windows/missing_runtime_dialog.h"
#include "shell/windows/text_conversion.h"
#include "shell/windows/webview2_loader.h"
#include "shell/windows/win32_support.h"

namespace ov::windows_shell {

namespace {

using shell_detail::AppImpl;

// Both the registration in register_window_classes and CreateWindowExW use these names. Because
// registration accepts ERROR_CLASS_ALREADY_EXISTS, a second build in one process reuses the
// classes.
constexpr const wchar_t* kWindowClass = L"OmbrevallineShellWindow";
constexpr const wchar_t* kContainerClass = L"OmbrevallineShellWebview";
// Returned by environment_for, after the missing-runtime dialog, when creating the environment
// reports file-not-found.
constexpr const char* kRuntimeMissing =
    "Could not find the webview runtime, make sure it is installed";

using EnvironmentCompleted =
    Handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
            wv2::ICoreWebView2Environment*>;
using ControllerCompleted = Handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    HRESULT, wv2::ICoreWebView2Controller*>;
using ScriptAdded = Handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            HRESULT, LPCWSTR>;
using NavigationStarting =
    Handler<wv2::ICoreWebView2NavigationStartingEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2NavigationStartingEventArgs*>;
using ContentLoading =
    Handler<wv2::ICoreWebView2ContentLoadingEventHandler, wv2::ICoreWebView2*, IUnknown*>;
using NavigationCompleted =
    Handler<wv2::ICoreWebView2NavigationCompletedEventHandler, wv2::ICoreWebView2*, IUnknown*>;
using WebMessageReceived =
    Handler<wv2::ICoreWebView2WebMessageReceivedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2WebMessageReceivedEventArgs*>;
using NewWindowRequested =
    Handler<wv2::ICoreWebView2NewWindowRequestedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2NewWindowRequestedEventArgs*>;
using WebResourceRequested =
    Handler<wv2::ICoreWebView2WebResourceRequestedEventHandler, wv2::ICoreWebView2*,
            wv2::ICoreWebView2WebResourceRequestedEventArgs*>;
using WindowCloseRequested =
    Handler<wv2::ICoreWebView2WindowCloseRequestedEventHandler, wv2::ICoreWebView2*, IUnknown*>;

// ---- Waiting for the engine ---------------------------------------------------------------------

// One asynchronous engine step: the completion handler fills it, the window thread's message
// loop runs until it has. Shared with the handler, which may outlive the wait.
template <typename T>
struct Completion {
  // The handler sets this last. pump_until watches it through a reference.
  bool done = false;
  // Stays E_FAIL until the handler reports, so a report that never arrives reads as a failure.
  HRESULT result = E_FAIL;
  T value{};
};

// Runs the message loop until `done`. False when the loop is told to quit first; the quit is
// passed on to the outer loop.
bool pump_until(const bool& done) {
  // This is a nested loop. While it waits, other windows' messages and tasks posted through
  // AppImpl::post run here, so handlers can re-enter the shell during any engine wait.
  MSG message;
  while (!done) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageW returning 0 means this loop consumed WM_QUIT. Posting it again with the same
      // exit code lets the loop in App::run see it and end.
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    // GetMessageW failed. The caller gets false, but no quit is posted.
    if (got == -1) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

Error engine_error(const char* step, HRESULT result) {
  return Error{std::string(step) + ": " + hresult_message(result)};
}

// ---- Window procedures --------------------------------------------------------------------------

BrowserWindow* entry_of(HWND window) {
  // Holds the pointer stored on WM_NCCREATE. It is zero before that and after forget_window or
  // WM_NCDESTROY clears it, so every caller checks for null.
  return reinterpret_cast<BrowserWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void fit_container(BrowserWindow& entry) {
  // After close_webview the container is gone and the window stays empty.
  if (entry.container == nullptr) return;
  RECT client{};
  GetClientRect(entry.window, &client);
  // Resizing the container sends it WM_SIZE, and container_proc then passes the new bounds on to
  // the engine.
  MoveWindow(entry.container, 0, 0, client.right, client.bottom, TRUE);
}

void forget_window(HWND window) {
  // Runs on WM_DESTROY of the top-level window.
  BrowserWindow* entry = entry_of(window);
  if (entry == nullptr || entry->app == nullptr) return;
  AppImpl& app = *entry->app;
  auto& windows = app.windows;
  auto found = std::find_if(windows.begin(), windows.end(),
                            [&](const auto& owned) { return owned.get() == entry; });
  if (found == windows.end()) return;  // still being created: its creator cleans up
  // The engine and the drop target are closed while the entry still exists, because close_webview
  // reads its controller and windows.
  close_webview(app, *entry);
  // Moved out before erasing, so the entry stays alive until this function returns. Dropping
  // `owned` then releases the engine's remaining references.
  std::unique_ptr<BrowserWindow> owned = std::move(*found);
  windows.erase(found);
  // Later messages to this window, up to its final destruction, then find no entry.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (owned->icon != nullptr) DestroyIcon(owned->icon);
  // The last window is gone: nothing in this program objects to the exit.
  if (windows.empty()) PostQuitMessage(0);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // WM_NCCREATE is the first message to carry lpCreateParams, which create_browser_window sets
    // to the entry. Storing it lets every later message find the entry. The break lets
    // DefWindowProcW return TRUE so that creation goes on.
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_GETMINMAXINFO: {
      BrowserWindow* entry = entry_of(window);
      // The minimum is a logical inner size. It is scaled to this window's DPI and grown by the
      // frame of the current styles, so it limits the outer drag size.
      if (entry != nullptr && entry->min_inner_size) {
        UINT dpi = dpi_for_window(window);
        RECT frame =
            frame_for_client(scale_to_dpi(entry->min_inner_size->width, dpi),
                             scale_to_dpi(entry->min_inner_size->height, dpi),
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize.x = frame.right - frame.left;
        limits->ptMinTrackSize.y = frame.bottom - frame.top;
        // Returning 0 marks the message as handled. Without a minimum, the break leaves the
        // system's default limits in place.
        return 0;
      }
      break;
    }
    case WM_SIZE:
      // The container follows the client area, and its own WM_SIZE then resizes the web view.
      if (BrowserWindow* entry = entry_of(window)) fit_container(*entry);
      return 0;
    case WM_DPICHANGED: {
      // lparam is the rectangle the system suggests for the new DPI. Applying it keeps the
      // window's logical size when it moves between monitors of different scale.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      forget_window(window);
      // Returns 0 whether or not the window was in the list.
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK container_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_SIZE:
      // After close_webview has swapped `container` to null, a late WM_SIZE for the dying
      // container no longer matches the entry. The controller is also null before create_webview
      // has set it, so neither case touches the engine.
      if (BrowserWindow* entry = entry_of(window);
          entry != nullptr && entry->container == window && entry->controller) {
        RECT bounds{};
        GetClientRect(window, &bounds);
        // The bounds are the container's client rectangle, in the container's own coordinates,
        // because the controller was created with the container as its parent.
        entry->controller->put_Bounds(bounds);
      }
      return 0;
    case WM_NCDESTROY:
      // This is the last message the container receives. Clearing the pointer stops anything later
      // from reading an entry that may already be freed.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// ---- Engine environment -------------------------------------------------------------------------

Expected<ComPtr<wv2::ICoreWebView2Environment>> environment_for(
    AppImpl& app, const std::filesystem::path& data_directory) {
  // There is one environment per data directory. Windows that share a profile folder reuse the
  // first one made for it.
  if (auto found = app.environments.find(data_directory); found != app.environments.end())
    return found->second;
  auto options = EnvironmentOptions::make(shell_environment_settings());
  // Shared with the handler, so the handler still has somewhere to write if the wait below ends
  // early.
  auto completion = std::make_shared<Completion<ComPtr<wv2::ICoreWebView2Environment>>>();
  auto handler = EnvironmentCompleted::make(
      [completion](HRESULT result, wv2::ICoreWebView2Environment* environment) {
        completion->result = result;
        completion->value = ComPtr<wv2::ICoreWebView2Environment>::share(environment);
        completion->done = true;
        return S_OK;
      });
  const HRESULT not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // Creation can fail in two ways: at once, which `started` shows, or later through the handler.
  // The loop is pumped only when the start succeeded.
  HRESULT started = create_environment(data_directory.wstring(), *options.get(), handler.get());
  // When the loop ended during the wait, WM_QUIT has already been reposted and the window is
  // abandoned.
  if (SUCCEEDED(started) && !pump_until(completion->done)) return Error{"the event loop ended"};
  HRESULT result = FAILED(started) ? started : completion->result;
  // File-not-found from either path means the engine's runtime is absent. The user sees a dialog
  // before the error is returned.
  if (result == not_found) {
    show_missing_runtime_dialog();
    return Error{kRuntimeMissing};
  }
  if (FAILED(result)) return engine_error("cannot create the web view environment", result);
  if (!completion->value) return Error{"the engine gave no environment"};
  // Only a successful environment is cached, so a failure is tried again for the next window.
  app.environments.emplace(data_directory, completion->value);
  return completion->value;
}

// ---- Local content origin and bridge endpoint ---------------------------------------------------

// `url` is under `origin` ("scheme://host") exactly: the next character ends the authority.
bool under_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 400:
      return L"Bad Request";
    case 403:
      return L"Forbidden";
    case 404:
      return L"Not Found";
    case 413:
      return L"Payload Too Large";
    case 500:
      return L"Internal Server Error";
    default:
      // Any other status is still sent, with an empty reason phrase.
      return L"";
  }
}

std::wstring header_block(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    // A line break inside would start a header of its own.
    if (name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      continue;
    block += name + ": " + value + "\r\n";
  }
  // If the block as a whole is not valid UTF-8, every header is dropped and the response carries
  // none.
  return to_wide(block).value_or(L"");
}

ComPtr<wv2::ICoreWebView2WebResourceResponse> make_response(
    wv2::ICoreWebView2Environment* environment, int status,
    const std::vector<std::pair<std::string, std::string>>& headers, const void* body,
    std::size_t size) {
  ComPtr<wv2::ICoreWebView2WebResourceResponse> response;
  // SHCreateMemStream takes its size as a UINT, so a larger body gets no response. Callers then
  // set nothing.
  if (environment == nullptr || size > 0xFFFFFFFFu) return response;
  // SHCreateMemStream fills the new stream with the body's bytes.
  IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(body), static_cast<UINT>(size));
  if (stream == nullptr) return response;
  std::wstring block = header_block(headers);
  environment->CreateWebResourceResponse(stream, status, reason_phrase(status), block.c_str(),
                                         response.put());
  // Drops the reference SHCreateMemStream returned.
  stream->Release();
  return response;
}

std::string read_body(wv2::ICoreWebView2WebResourceRequest* request, std::size_t limit) {
  ComPtr<IStream> content;
  std::string body;
  // A request without content, such as a GET, has an empty body.
  if (FAILED(request->get_Content(content.put())) || !content) return body;
  char chunk[64 * 1024];
  // One byte over the limit is enough for the bridge to refuse the body as too large.
  while (body.size() <= limit) {
    ULONG got = 0;
    HRESULT result = content->Read(chunk, sizeof chunk, &got);
    // A read of zero bytes marks the end of the stream. A failed read also ends the body where it
    // stands.
    if (FAILED(result) || got == 0) break;
    body.append(chunk, got);
  }
  return body;
}

HttpHeaders read_headers(wv2::ICoreWebView2WebResourceRequest* request) {
  HttpHeaders headers;
  ComPtr<wv2::ICoreWebView2HttpRequestHeaders> collection;
  ComPtr<wv2::ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (FAILED(request->get_Headers(collection.put())) || !collection ||
      FAILED(collection->GetIterator(iterator.put())) || !iterator) {
    return headers;
  }
  BOOL has_current = FALSE;
  while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
    TaskMemString name;
    TaskMemString value;
    // A header that cannot be read is skipped, and iteration goes on to the next one.
    if (SUCCEEDED(iterator->GetCurrentHeader(name.put(), value.put())))
      headers.emplace_back(to_utf8_lossy(name.str()), to_utf8_lossy(value.str()));
    BOOL has_next = FALSE;
    if (FAILED(iterator->MoveNext(&has_next)) || !has_next) break;
  }
  return headers;
}

// Runs on the main thread, through AppImpl::post, once the bridge replies.
void finish_pending(AppImpl& app, std::uint64_t id, const EndpointResponse& answer) {
  auto found = app.pending_responses.find(id);
  // An unknown id has nothing waiting on it.
  if (found == app.pending_responses.end()) return;
  // Taken out of the map before the engine is called, so the map is not changed while an engine
  // call is in progress.
  PendingResponse pending = std::move(found->second);
  app.pending_responses.erase(found);
  // If the window has gone, or has no environment, no response is set. The deferral is still
  // completed, so the engine stops waiting.
  if (BrowserWindow* entry = app.find_window(pending.label);
      entry != nullptr && entry->environment) {
    auto response = make_response(entry->environment.get(), answer.status, answer.headers,
                                  answer.body.data(), answer.body.size());
    if (response) pending.args->put_Response(response.get());
  }
  if (pending.deferral) pending.deferral->Complete();
}

void answer_bridge_request(AppImpl& app, BrowserWindow& entry,
                           wv2::ICoreWebView2WebResourceRequestedEventArgs* args,
                           wv2::ICoreWebView2WebResourceRequest* request, std::string url) {
  EndpointRequest fields;
  TaskMemString method;
  if (SUCCEEDED(request->get_Method(method.put()))) fields.method = to_utf8_lossy(method.str());
  fields.url = std::move(url);
  fields.headers = read_headers(request);
  // The match is case-insensitive, and the size check skips conversion for any other name. When
  // several headers match, the last one wins.
  for (const auto& [name, value] : fields.headers) {
    // The engine sets Origin to the requesting document's origin; a page cannot forge it.
    if (name.size() == 6 && CompareStringOrdinal(to_wide(name).value_or(L"").c_str(), -1, L"Origin",
                                                 -1, TRUE) == CSTR_EQUAL) {
      fields.origin = value;
    }
  }
  // The body is read synchronously on the main thread, before the deferral is taken.
  fields.body = read_body(request, wire::kDefaultMaxBodyBytes);
  fields.sender = SenderLabels{entry.label, entry.label};

  ComPtr<wv2::ICoreWebView2Deferral> deferral;
  // Without a deferral nothing can be answered later, so the request gets no response from us.
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
  // The engine's objects stay on this thread; the reply, from any thread, names them by number.
  const std::uint64_t id = app.next_pending_id++;
  app.pending_responses.emplace(
      id, PendingResponse{entry.label,
                          ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs>::share(args),
                          deferral});
  // Only the first call of the reply has any effect, however many times and from whichever threads
  // the bridge calls it.
  auto replied = std::make_shared<std::atomic<bool>>(false);
  AppImpl* app_pointer = &app;
  EndpointReply reply = [app_pointer, id, replied](EndpointResponse response) {
    if (replied->exchange(true)) return;
    // The raw AppImpl pointer relies on the bridge going first. The AppImpl destructor resets the
    // bridge before anything else.
    app_pointer->post([app_pointer, id, response = std::move(response)] {
      finish_pending(*app_pointer, id, response);
    });
  };
  app.bridge->handle_endpoint_request(std::move(fields), std::move(reply));
}

HRESULT on_web_resource_requested(AppImpl& app, const std::string& label,
                                  wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
  // The label is looked up again because the window may have been destroyed since the handler was
  // registered.
  BrowserWindow* entry = app.find_window(label);
  ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
  if (entry == nullptr || args == nullptr || FAILED(args->get_Request(request.put())) || !request)
    return S_OK;
  TaskMemString uri;
  if (FAILED(request->get_Uri(uri.put()))) return S_OK;
  std::string url = to_utf8_lossy(uri.str());
  // The local origin is answered synchronously from the asset table, and the page's creation URL
  // is passed along.
  if (under_origin(url, kLocalOrigin)) {
    LocalAnswer answer =
        answer_local_request(app.context.assets, url, kLocalOrigin, entry->creation_url);
    auto response = make_response(entry->environment.get(), answer.status, answer.headers,
                                  answer.body.data(), answer.body.size());
    if (response) args->put_Response(response.get());
    return S_OK;
  }
  if (under_origin(url, std::string_view(kBridgeEndpoint).substr(0, kBridgeEndpoint.size() - 1)) &&
      app.bridge) {
    answer_bridge_request(app, *entry, args, request.get(), std::move(url));
  }
  // Returning S_OK without a response leaves the request to the engine.
  return S_OK;
}

// ---- Creating the web view ----------------------------------------------------------------------

std::string current_source(wv2::ICoreWebView2* webview) {
  TaskMemString source;
  // Gives an empty string when there is no web view or the engine cannot report its source.
  if (webview == nullptr || FAILED(webview->get_Source(source.put()))) return {};
  return to_utf8_lossy(source.str());
}

Expected<std::monostate> apply_settings(wv2::ICoreWebView2* webview) {
  ComPtr<wv2::ICoreWebView2Settings> base;
  HRESULT result = webview->get_Settings(base.put());
  if (FAILED(result)) return engine_error("cannot read the web view settings", result);
  ComPtr<wv2::ICoreWebView2Settings9> settings;
  // ICoreWebView2Settings9 is required. A runtime without it fails here, before any setting is
  // made.
  result = base.query(settings);
  if (FAILED(result))
    return engine_error("the web view engine is too old for its settings", result);
  // Every put call runs while the array is being built, before any result is checked. A failure
  // therefore stops no later setting, and the first failure in this order is the one reported.
  const std::pair<const char*, HRESULT> steps[] = {
      {"script", settings->put_IsScriptEnabled(TRUE)},
      {"status bar", settings->put_IsStatusBarEnabled(FALSE)},
      {"developer tools", settings->put_AreDevToolsEnabled(FALSE)},
      {"context menus", settings->put_AreDefaultContextMenusEnabled(TRUE)},
      {"zoom control", settings->put_IsZoomControlEnabled(FALSE)},
      {"pinch zoom", settings->put_IsPinchZoomEnabled(FALSE)},
      {"swipe navigation", settings->put_IsSwipeNavigationEnabled(FALSE)},
      {"general autofill", settings->put_IsGeneralAutofillEnabled(TRUE)},
      {"non-client regions", settings->put_IsNonClientRegionSupportEnabled(TRUE)},
  };
  for (const auto& [name, step] : steps) {
    if (FAILED(step)) return engine_error((std::string("cannot set ") + name).c_str(), step);
  }
  return std::monostate{};
}

Expected<std::monostate> subscribe_events(AppImpl& app, BrowserWindow& entry) {
  wv2::ICoreWebView2* webview = entry.webview.get();
  AppImpl* app_pointer = &app;
  // The handlers capture the label and the application, not the entry. Each event looks the window
  // up again, so a window destroyed in the meantime is simply not found.
  const std::string label = entry.label;
  // One token is reused for every registration. No single handler is removed; they go when the web
  // view is closed.
  wv2::EventRegistrationToken token{};
  HRESULT result = S_OK;

  result = webview->add_NavigationStarting(
      NavigationStarting::make([app_pointer, label](
                                   wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2NavigationStartingEventArgs* args) {
        TaskMemString uri;
        if (args == nullptr || FAILED(args->get_Uri(uri.put()))) return S_OK;
        std::string url = to_utf8_lossy(uri.str());
        // When any extension's hook refuses the navigation, the navigation is cancelled before it
        // starts.
        if (!navigation_allowed(app_pointer->extensions, NavigationRequest{label, url}))
          args->put_Cancel(TRUE);
        return S_OK;
      }).get(),
      &token);
  if (FAILED(result)) return engine_error("cannot follow navigations", result);

  result = webview->add_ContentLoading(
      ContentLoading::make([app_pointer, label](wv2::ICoreWebView2* sender, IUnknown*) {
        // The URL is read from the web view at the moment of the event, not from its arguments.
        std::string url = current_source(sender);
        notify_page_load(app_pointer->extensions, PageLoad{label, url, PageLoadStage::started});
        return S_OK;
      }).get(),
      &token);
  if (FAILED(result)) return engine_error("cannot follow page loads", result);

  result = webview->add_NavigationCompleted(
      NavigationCompleted::make([app_pointer, label](wv2::ICoreWebView2* sender, IUnknown*) {
        std::string url = current_source(sender);
        notify_page_load(app_pointer->extensions, PageLoad{label, url, PageLoadStage::finished});
        return S_OK;
      }).get(),
      &token);
  if (FAILED(result)) return engine_error("cannot follow page loads", result);

  // Every new-window request is handled by giving the engine no window: nothing opens.
  result = webview->add_NewWindowRequested(
      NewWindowRequested::make([](wv2::ICoreWebView2*,
                                  wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
        // Marking the request handled without giving a new web view means no window is created.
        if (args != nullptr) args->put_Handled(TRUE);
        return S_OK;
      }).get(),
      &token);
  if (FAILED(result)) return engine_error("cannot handle new-window requests", result);

  // window.close(): the web view goes, the window stays until the user closes it. Done from the
  // loop, not inside the engine's own call.
  result = webview->add_WindowCloseRequested(
      WindowCloseRequested::make([app_pointer, label](wv2::ICoreWebView2*, IUnknown*) {
        // Posted so that the web view is closed after the engine's call has returned. By then the
        // window may be gone, so it is found by label.
        app_pointer->post([app_pointer, label] {
          if (BrowserWindow* found = app_pointer->find_window(label))
            close_webview(*app_pointer, *found);
        });
        return S_OK;
      }).get(),
      &token);
  if (FAILED(result)) return engine_error("cannot handle close requests", result);

  result = webview->add_WebMessageReceived(
      WebMessageReceived::make([app_pointer, label](
                                   wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
        TaskMemString source;
        TaskMemString text;
        // Messages that are not strings fail TryGetWebMessageAsString and are ignored, as are all
        // messages when the application has no bridge.
        if (args == nullptr || !app_pointer->bridge || FAILED(args->get_Source(source.put())) ||
            FAILED(args->TryGetWebMessageAsString(text.put()))) {
          return S_OK;  // not a text message: not ours
        }
        // The conversion here is strict: a message that is not valid UTF-8 is dropped rather than
        // altered.
        auto message = to_utf8(text.str());
        if (!message) return S_OK;
        // The sender as the engine reports it, never as the message claims.
        app_pointer->bridge->handle_channel_message(*message, to_utf8_lossy(source.str()),
                                                    SenderLabels{label, label});
        return S_OK;
      }).get(),
      &token);
  if (FAILED(result)) return engine_error("cannot receive web messages", result);

  result = webview->add_WebResourceRequested(
      WebResourceRequested::make([app_pointer, label](
                                     wv2::ICoreWebView2*,
                                     wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
        return on_web_resource_requested(*app_pointer, label, args);
      }).get(),
      &token);
  if (FAILED(result)) return engine_error("cannot serve the local origins", result);
  for (std::string_view origin :
       {kLocalOrigin, kBridgeEndpoint.substr(0, kBridgeEndpoint.size() - 1)}) {
    std::wstring filter = to_wide(std::string(origin) + "/*").value_or(L"");
    result = webview->AddWebResourceRequestedFilter(filter.c_str(), wv2::kWebResourceContextAll);
    if (FAILED(result)) return engine_error("cannot serve the local origins", result);
  }
  return std::monostate{};
}

Expected<std::monostate> add_page_scripts(AppImpl& app, wv2::ICoreWebView2* webview) {
  for (const std::string& script : app.page_scripts) {
    auto wide = to_wide(script);
    if (!wide) return Error{"a page-start script is not valid UTF-8"};
    // Each script gets its own completion, because a wait can end early and leave the handler
    // behind.
    auto completion = std::make_shared<Completion<int>>();
    auto handler = ScriptAdded::make([completion](HRESULT result, LPCWSTR) {
      completion->result = result;
      completion->done = true;
      return S_OK;
    });
    HRESULT started = webview->AddScriptToExecuteOnDocumentCreated(wide->c_str(), handler.get());
    if (FAILED(started)) return engine_error("cannot add a page-start script", started);
    // One at a time, so that the engine keeps them in their order.
    if (!pump_until(completion->done)) return Error{"the event loop ended"};
    if (FAILED(completion->result))
      return engine_error("cannot add a page-start script", completion->result);
  }
  return std::monostate{};
}

Expected<std::monostate> create_webview(AppImpl& app, BrowserWindow& entry,
                                        const WindowSettings& settings) {
  // The environment is stored in the entry so that responses for this window can be made later.
  auto environment = environment_for(app, settings.data_directory);
  if (!environment) return environment.error();
  entry.environment = *environment;

  auto completion = std::make_shared<Completion<ComPtr<wv2::ICoreWebView2Controller>>>();
  auto handler = ControllerCompleted::make(
      [completion](HRESULT result, wv2::ICoreWebView2Controller* controller) {
        completion->result = result;
        completion->value = ComPtr<wv2::ICoreWebView2Controller>::share(controller);
        completion->done = true;
        return S_OK;
      });
  // The controller is created with the container as its parent, so the engine's windows live
  // inside the container.
  HRESULT result = entry.environment->CreateCoreWebView2Controller(entry.container, handler.get());
  if (FAILED(result)) return engine_error("cannot create the web view", result);
  if (!pump_until(completion->done)) return Error{"the event loop ended"};
  if (FAILED(completion->result))
    return engine_error("cannot create the web view", completion->result);
  if (!completion->value) return Error{"the engine gave no web view"};
  // ICoreWebView2Controller4 is needed for put_AllowExternalDrop in take_over_drops.
  result = completion->value.query(entry.controller);
  if (FAILED(result)) return engine_error("the web view engine is too old", result);
  result = entry.controller->get_CoreWebView2(entry.webview.put());
  if (FAILED(result) || !entry.webview) return engine_error("cannot reach the web view", result);

  // Settings, event handlers and page-start scripts must all be in place before Navigate below.
  // Then the first document runs the scripts, and its requests and navigations pass through the
  // handlers.
  if (auto applied = apply_settings(entry.webview.get()); !applied) return applied.error();
  if (auto subscribed = subscribe_events(app, entry); !subscribed) return subscribed.error();
  if (auto added = add_page_scripts(app, entry.webview.get()); !added) return added.error();

  // The container received its size before the controller existed, so its WM_SIZE did nothing
  // then. The first bounds are therefore set here.
  RECT bounds{};
  GetClientRect(entry.container, &bounds);
  entry.controller->put_Bounds(bounds);
  entry.controller->put_IsVisible(TRUE);
  auto url = to_wide(settings.external_url);
  if (!url) return Error{"the address is not valid UTF-8"};
  result = entry.webview->Navigate(url->c_str());
  if (FAILED(result)) return engine_error("cannot load the address", result);
  return std::monostate{};
}

// Takes drops away from the engine: its own handling off, our target on its windows.
void take_over_drops(AppImpl& app, BrowserWindow& entry) {
  // This stops the engine's own handling of dropped files, so drops reach only our target.
  entry.controller->put_AllowExternalDrop(FALSE);
  entry.drop_target = DropTarget::make(app, entry.label);
  // install_drop_target returns the windows it registered on. They are kept so that close_webview
  // can unregister each of them.
  entry.drop_windows = install_drop_target(entry.container, *entry.drop_target.get());
}

}  // namespace

bool register_window_classes(HINSTANCE instance) {
  // No icons of the class's own: each window gets the default window icon.
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // COLOR_WINDOW + 1 is the Win32 way of naming the system window colour as a class brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return false;

  WNDCLASSEXW container_class{};
  container_class.cbSize = sizeof container_class;
  container_class.lpfnWndProc = container_proc;
  container_class.hInstance = instance;
  container_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  container_class.lpszClassName = kContainerClass;
  // The container class has no background brush, because the engine covers its whole area.
  return RegisterClassExW(&container_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Calling this again is harmless: the second call finds every field already empty. forget_window,
// the close-request task and a failed creation all call it.
void close_webview(AppImpl&, BrowserWindow& entry) {
  // The drop registrations go first, while the engine's windows still exist.
  remove_drop_target(entry.drop_windows);
  entry.drop_windows.clear();
  entry.drop_target.reset();
  if (entry.controller) entry.controller->Close();
  entry.controller.reset();
  entry.webview.reset();
  // The field is cleared before DestroyWindow, so the container's WM_SIZE check and fit_container
  // already see no container.
  if (HWND container = std::exchange(entry.container, nullptr)) DestroyWindow(container);
}

Expected<BrowserWindow*> create_browser_window(AppImpl& app, const WindowSettings& settings) {
  // Labels must be unique, because find_window, events and bridge replies all find the window by
  // its label.
  if (app.find_window(settings.label) != nullptr)
    return Error{"a window labelled \"" + settings.label + "\" exists already"};
  auto title = to_wide(settings.title);
  if (!title) return Error{"the window title is not valid UTF-8"};

  // This function owns the entry until it is pushed into the list at the end. Its address reaches
  // window_proc and container_proc through lpCreateParams.
  auto owned = std::make_unique<BrowserWindow>();
  BrowserWindow& entry = *owned;
  entry.app = &app;
  entry.label = settings.label;
  entry.creation_url = settings.external_url;
  entry.min_inner_size = settings.min_inner_size;

  // The size is the inner size held within the minimum, at the primary monitor's scale; the
  // window, frame included, is centred on that monitor and not fitted into it.
  LogicalSize size = settings.inner_size;
  // For example, an inner size of 800x600 with a minimum of 1024x700 becomes 1024x700.
  if (settings.min_inner_size) {
    size.width = std::max(size.width, settings.min_inner_size->width);
    size.height = std::max(size.height, settings.min_inner_size->height);
  }
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  // A window that cannot be resized loses both its sizing border and its maximise button.
  if (!settings.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  // The point (0, 0) always lies on the primary monitor.
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(primary, &monitor);
  UINT dpi = dpi_for_monitor(primary);
  // The frame is computed from the windowed style. A full-screen window replaces both the style
  // and the size below.
  RECT frame = frame_for_client(scale_to_dpi(size.width, dpi), scale_to_dpi(size.height, dpi),
                                style, 0, dpi);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  // When neither full screen nor centring applies, the system chooses the position.
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (settings.fullscreen) {
    style = WS_POPUP | WS_CLIPCHILDREN;
    x = monitor.rcMonitor.left;
    y = monitor.rcMonitor.top;
    width = monitor.rcMonitor.right - monitor.rcMonitor.left;
    height = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
  } else if (settings.centred) {
    // For example, a monitor spanning 0 to 1920 and a window 1040 wide give x = 0 + (1920 - 1040)
    // / 2 = 440. A window wider than the monitor gets a negative offset rather than a smaller
    // size.
    x = monitor.rcMonitor.left + (monitor.rcMonitor.right - monitor.rcMonitor.left - width) / 2;
    y = monitor.rcMonitor.top + (monitor.rcMonitor.bottom - monitor.rcMonitor.top - height) / 2;
  }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  entry.window = CreateWindowExW(0, kWindowClass, title->c_str(), style, x, y, width, height,
                                 nullptr, nullptr, instance, &entry);
  if (entry.window == nullptr)
    return Error{"cannot create the window: " + system_message(GetLastError())};
  // Until the window is in the list, a failure below destroys it here.
  auto discard = [&](Error error) -> Expected<BrowserWindow*> {
    // DestroyWindow sends WM_DESTROY, and forget_window returns early because the entry is not yet
    // in the list. The icon is therefore freed here.
    close_webview(app, entry);
    DestroyWindow(entry.window);
    if (entry.icon != nullptr) DestroyIcon(entry.icon);
    return error;
  };

  // make_icon may give no icon, in which case the window keeps its default one. Only the small
  // icon is set.
  entry.icon = make_icon(settings.icon ? *settings.icon : app.context.default_window_icon);
  if (entry.icon != nullptr)
    SendMessageW(entry.window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(entry.icon));

  RECT client{};
  GetClientRect(entry.window, &client);
  // The container starts at the full client area, and later WM_SIZE messages keep it there.
  entry.container =
      CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                      client.right, client.bottom, entry.window, nullptr, instance, &entry);
  if (entry.container == nullptr)
    return discard(
        Error{"cannot create the web view container: " + system_message(GetLastError())});

  // On failure, discard undoes whatever create_webview had already set up.
  if (auto created = create_webview(app, entry, settings); !created)
    return discard(created.error());

  // The window is shown only after the web view exists, so the user never sees an empty window
  // from a failed creation.
  ShowWindow(entry.window, SW_SHOWNORMAL);
  UpdateWindow(entry.window);
  SetForegroundWindow(entry.window);
  // Focus moves into the page, so keyboard input reaches it straight away.
  entry.controller->MoveFocus(wv2::kMoveFocusProgrammatic);
  take_over_drops(app, entry);

  // From here on, destruction goes through forget_window. The returned pointer stays valid for as
  // long as the window stays in the list.
  app.windows.push_back(std::move(owned));
  return &entry;
}

}  // namespace ov::windows_shell
