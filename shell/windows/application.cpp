// The shell's application on Win32: the builder, the event loop and the window requests.

#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>

#include "shell/core/bridge/page_bridge.h"
#include "shell/windows/app_impl.h"
#include "shell/windows/text_conversion.h"
#include "shell/windows/win32_support.h"

namespace ov::shell_detail {

AppImpl::AppImpl(AppContext context_in, std::string key, std::vector<Extension> extensions_in,
                 SetupHook setup_in, HWND message_window_in)
    : context(std::move(context_in)),
      bridge_key(std::move(key)),
      setup(setup_in),
      extensions(extensions_in),
      message_window(message_window_in) {
  PageScriptOptions scripts;
  scripts.endpoint_base = std::string(windows_shell::kBridgeEndpoint);
  scripts.message_channel.clear();  // the engine's own window.chrome.webview
  scripts.os_name = "windows";
  scripts.local_scheme = "http";
  scripts.path_separator = "\\";
  scripts.path_delimiter = ";";
  BridgeOptions bridge_options;
  // Local pages are told apart by their whole origin: the scheme is every web page's too.
  bridge_options.local_origins = {std::string(windows_shell::kLocalOrigin)};

  context.assets.setup();
  host = std::make_unique<AppShellHost>(*this);
  auto made = make_page_bridge(context, bridge_key, std::move(extensions_in), *host,
                               std::move(scripts), std::move(bridge_options));
  page_scripts = std::move(made.page_scripts);
  bridge = std::move(made.bridge);
}

AppImpl::~AppImpl() {
  bridge.reset();  // joins the workers before the host they use goes
}

windows_shell::BrowserWindow* AppImpl::find_window(std::string_view label) {
  for (auto& entry : windows) {
    if (entry->label == label) return entry.get();
  }
  return nullptr;
}

windows_shell::BrowserWindow* AppImpl::find_by_handle(HWND window) {
  if (window == nullptr) return nullptr;
  for (auto& entry : windows) {
    if (entry->window == window) return entry.get();
  }
  return nullptr;
}

void AppImpl::post(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  // When the loop has ended the message is never read and the task is never run.
  PostMessageW(message_window, windows_shell::kRunTasksMessage, 0, 0);
}

void AppImpl::run_tasks() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard lock(tasks_mutex_);
    ready.swap(tasks_);
  }
  for (auto& task : ready) task();
}

}  // namespace ov::shell_detail

namespace ov {

using shell_detail::AppImpl;

namespace {

constexpr const wchar_t* kMessageWindowClass = L"OmbrevallineShellMessages";

LRESULT CALLBACK message_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == windows_shell::kRunTasksMessage) {
    if (auto* app = reinterpret_cast<AppImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      app->run_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Expected<HWND> create_message_window(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = message_window_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kMessageWindowClass;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return Error{"cannot register the message window class: " +
                 windows_shell::system_message(GetLastError())};
  HWND window = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
  if (window == nullptr)
    return Error{"cannot create the message window: " +
                 windows_shell::system_message(GetLastError())};
  return window;
}

bool usable_folder_name(std::string_view identifier) {
  if (identifier.empty() || identifier == "." || identifier == "..") return false;
  return identifier.find_first_of("/\\:*?\"<>|") == std::string_view::npos;
}

}  // namespace

App::App(std::unique_ptr<AppImpl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

void App::run() {
  // The hook runs once, as soon as the loop is ready and before any window exists.
  SetupHook hook = impl_->setup;
  impl_->setup = nullptr;
  impl_->post([this, hook] {
    if (hook == nullptr) return;
    SetupResult result = hook(*this);
    if (!result) {
      std::fprintf(stderr, "%s\n", result.error().message.c_str());
      std::abort();
    }
  });
  MSG message;
  int status = 0;
  while (true) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      status = 1;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The last window is gone and nothing objects: wait for running commands, then end.
  impl_->bridge.reset();
  std::exit(status);
}

Expected<WindowRef> App::create_window(const WindowSettings& settings) {
  auto created = windows_shell::create_browser_window(*impl_, settings);
  if (!created) return created.error();
  return WindowRef{(*created)->label};
}

Expected<std::filesystem::path> App::app_data_dir() const {
  const std::string& identifier = impl_->context.manifest.identity.identifier;
  if (!usable_folder_name(identifier))
    return Error{"the application identifier \"" + identifier + "\" cannot name a folder"};
  auto wide_identifier = windows_shell::to_wide(identifier);
  if (!wide_identifier) return Error{"the application identifier is not valid UTF-8"};
  PWSTR roaming = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming);
  if (FAILED(result) || roaming == nullptr) {
    CoTaskMemFree(roaming);
    return Error{"the roaming application data folder is unknown: " +
                 windows_shell::hresult_message(result)};
  }
  std::filesystem::path folder = std::filesystem::path(roaming) / *wide_identifier;
  CoTaskMemFree(roaming);
  return folder;
}

const AppContext& App::context() const {
  return impl_->context;
}

Expected<App> Builder::build(AppContext context) && {
  // Each extension reads its settings once, here; they are compiled in, so one it cannot use is
  // a fault of the build and ends the start-up.
  if (auto configured = configure_extensions(extensions_, context); !configured) {
    return configured.error();
  }
  // The window thread is a single-threaded apartment with OLE, for the engine's objects and the
  // drop targets.
  if (HRESULT result = OleInitialize(nullptr); FAILED(result)) {
    return Error{"cannot initialise OLE on the main thread: " +
                 windows_shell::hresult_message(result)};
  }
  windows_shell::become_dpi_aware();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!windows_shell::register_window_classes(instance))
    return Error{"cannot register the window classes: " +
                 windows_shell::system_message(GetLastError())};
  auto message_window = create_message_window(instance);
  if (!message_window) return message_window.error();

  auto impl = std::make_unique<AppImpl>(std::move(context), std::move(bridge_key_),
                                        std::move(extensions_), setup_, *message_window);
  SetWindowLongPtrW(*message_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
  return App(std::move(impl));
}

}  // namespace ov
