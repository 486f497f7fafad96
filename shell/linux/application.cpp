// The shell's application on GTK: the builder, the event loop and the window requests.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "shell/core/bridge/page_bridge.h"
#include "shell/linux/app_data_dir.h"
#include "shell/linux/app_impl.h"
#include "shell/linux/gtk_shell_host.h"
#include "shell/linux/message_channel.h"

namespace ov::shell_detail {

AppImpl::AppImpl(AppContext context_in, std::string key, std::vector<Extension> extensions_in,
                 SetupHook setup_in)
    : context(std::move(context_in)),
      bridge_key(std::move(key)),
      setup(setup_in),
      extensions(extensions_in) {
  PageScriptOptions scripts;
  scripts.endpoint_base = std::string(linux_shell::kBridgeEndpoint);
  scripts.message_channel = linux_shell::page_message_channel_expression();
  scripts.local_scheme = std::string(linux_shell::kLocalScheme);
  BridgeOptions bridge_options;
  bridge_options.local_schemes = {std::string(linux_shell::kLocalScheme)};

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

linux_shell::BrowserWindow* AppImpl::find_window(std::string_view label) {
  for (auto& entry : windows) {
    if (entry->label == label) return entry.get();
  }
  return nullptr;
}

linux_shell::BrowserWindow* AppImpl::find_by_view(WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  for (auto& entry : windows) {
    if (entry->view == view) return entry.get();
  }
  return nullptr;
}

WebKitWebContext* AppImpl::web_context_for(const std::filesystem::path& data_directory) {
  auto found = web_contexts_.find(data_directory);
  if (found != web_contexts_.end()) return found->second;
  WebKitWebsiteDataManager* manager = nullptr;
  if (data_directory.empty()) {
    manager = webkit_website_data_manager_new(nullptr);
  } else {
    std::string data = data_directory.string();
    std::string cache = (data_directory / "cache").string();
    manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                              "base-cache-directory", cache.c_str(), nullptr);
    // Persistent cookies go to the profile too; the engine keeps them in memory otherwise.
    std::string cookies = (data_directory / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  webkit_website_data_manager_set_itp_enabled(manager, TRUE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  linux_shell::register_uri_schemes(context, *this);
  web_contexts_.emplace(data_directory, context);
  return context;
}

}  // namespace ov::shell_detail

namespace ov {

using shell_detail::AppImpl;

App::App(std::unique_ptr<AppImpl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

void App::run() {
  // The hook runs once, as soon as the loop is ready and before any window exists.
  SetupHook hook = impl_->setup;
  impl_->setup = nullptr;
  linux_shell::run_on_main_thread([this, hook] {
    if (hook == nullptr) return;
    SetupResult result = hook(*this);
    if (!result) {
      std::fprintf(stderr, "%s\n", result.error().message.c_str());
      std::abort();
    }
  });
  gtk_main();
  // The last window is gone and nothing objects: wait for running commands, then end with 0.
  impl_->bridge.reset();
  std::exit(0);
}

Expected<WindowRef> App::create_window(const WindowSettings& settings) {
  auto created = linux_shell::create_browser_window(*impl_, settings);
  if (!created) return created.error();
  return WindowRef{(*created)->label};
}

Expected<std::filesystem::path> App::app_data_dir() const {
  return linux_shell::resolve_app_data_dir(impl_->context.manifest.identity.identifier,
                                           [](const char* name) { return std::getenv(name); });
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
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return Error{std::string("cannot open the display") + (display != nullptr
                                                               ? std::string(" \"") + display + "\""
                                                               : " (DISPLAY is not set)")};
  }
  auto impl = std::make_unique<AppImpl>(std::move(context), std::move(bridge_key_),
                                        std::move(extensions_), setup_);
  return App(std::move(impl));
}

}  // namespace ov
