#pragma once

// The desktop shell's application as the program sees it: a builder that collects extensions and
// the setup hook, the built application that runs the event loop, and the window request the setup
// hook makes. Each platform backend implements it (shell/linux for GTK and WebKitGTK).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/bridge/extension.h"
#include "shell/core/expected.h"
#include "shell/core/window_icon.h"
#include "shell/core/z85.h"

namespace ov {

// Logical pixels; the shell multiplies them by the scale factor of the window's monitor.
struct LogicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Everything a window with its web view is created from. Values not given here are the shell's
// defaults: a normal top-level window with decorations, shown and focused when created.
struct WindowSettings {
  std::string label;         // of the window and of its web view
  std::string external_url;  // loaded directly, not through the local content origin
  std::string title;
  LogicalSize inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool resizable = true;
  bool fullscreen = false;
  bool centred = false;  // on the primary monitor, at creation
  // The web view's profile folder (cookies, storage, cache). Empty: the engine's own default.
  std::filesystem::path data_directory;
  // None: the application context's default window icon.
  std::optional<WindowIcon> icon;
};

// A created window, named by its label.
struct WindowRef {
  std::string label;
};

class App;

// Reports success; a failure is reported by the shell as fatal.
using SetupResult = Expected<std::monostate>;
// A plain function: the hook carries no state of its own.
using SetupHook = SetupResult (*)(App& app);

namespace shell_detail {
class AppImpl;
}

// The running application. Only the shell makes one (Builder::build); it lives until the process
// ends.
class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // Runs the event loop on the calling thread (it must be the thread that built the
  // application). Calls the setup hook once as soon as the loop is ready. When the last window
  // is gone the loop stops and the process exits with status 0; the call never returns.
  [[noreturn]] void run();

  // Creates a window with its web view on the main thread. Fails when a window with the same
  // label exists already, or when the engine refuses.
  Expected<WindowRef> create_window(const WindowSettings& settings);

  // The per-user application data folder: the platform's data folder joined with the
  // application identifier. Fails when the platform cannot name it.
  Expected<std::filesystem::path> app_data_dir() const;

  const AppContext& context() const;

 private:
  friend class Builder;
  explicit App(std::unique_ptr<shell_detail::AppImpl> impl);
  std::unique_ptr<shell_detail::AppImpl> impl_;
};

class Builder {
 public:
  // Draws this run's bridge key from the operating system's random source.
  Builder() : bridge_key_(draw_bridge_key()) {}

  Builder& register_extension(Extension extension) {
    extensions_.push_back(std::move(extension));
    return *this;
  }
  Builder& setup(SetupHook hook) {
    setup_ = hook;
    return *this;
  }

  // Takes the application context over. Fails when the platform's toolkit cannot start (no
  // display, for instance).
  Expected<App> build(AppContext context) &&;

 private:
  std::string bridge_key_;
  std::vector<Extension> extensions_;
  SetupHook setup_ = nullptr;
};

}  // namespace ov
