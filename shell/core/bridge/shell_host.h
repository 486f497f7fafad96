#pragma once

// What the bridge's core commands need from the platform: window and web view facts, a few
// window actions, running script in a web view, and where the user's folders are. One backend
// implements it per platform; tests replace it with a fake.
//
// Threading: post_to_ui() may be called from any thread. Every other member marked "UI thread"
// is called by the bridge only from a task it posted with post_to_ui() (or from the backend's
// own calls into the bridge, which come on the UI thread), so an implementation never has to
// lock or marshal. Members marked "any thread" must be safe to call concurrently.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// Physical pixels; origins at the top left of the virtual screen.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct MonitorFacts {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
  bool primary = false;
};

struct WindowFacts {
  std::string label;
  std::string title;
  PhysicalPosition inner_position;  // client area
  PhysicalPosition outer_position;  // including decorations
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  double scale_factor = 1.0;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
  std::optional<std::string> theme;             // "light" or "dark"; absent when unknown
  std::optional<MonitorFacts> current_monitor;  // the monitor the window is on
};

struct WebviewFacts {
  std::string label;
  std::string window_label;
  PhysicalPosition position;  // relative to the window's client area
  PhysicalSize size;
};

// The user's folders the path area resolves (its resolve_directory command). The App* folders
// are not here: the bridge derives them from these and the application identifier.
enum class BaseDirectory {
  Audio,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

class ShellHost {
 public:
  virtual ~ShellHost() = default;

  // Any thread. Runs `task` later on the UI thread. Once the event loop has ended, tasks may
  // be dropped unrun (destroyed without being called).
  virtual void post_to_ui(std::function<void()> task) = 0;

  // UI thread. The open windows and web views, in creation order.
  virtual std::vector<WindowFacts> windows() = 0;
  virtual std::vector<WebviewFacts> webviews() = 0;
  // UI thread. All monitors; empty when the display reports none.
  virtual std::vector<MonitorFacts> monitors() = 0;
  // UI thread. The pointer in physical screen coordinates; absent when it cannot be known.
  virtual std::optional<PhysicalPosition> cursor_position() = 0;

  // UI thread. Window actions; false when the window is gone or the action is impossible.
  virtual bool toggle_maximize(std::string_view window_label) = 0;
  virtual bool start_dragging(std::string_view window_label) = 0;

  // UI thread. Runs `script` in the top document of the web view labelled `webview_label`;
  // does nothing when there is no such web view. The result is not wanted.
  virtual void evaluate_script(std::string_view webview_label, const std::string& script) = 0;

  // Any thread. The desktop shell's own version, as plugin:app|toolkit_version reports it.
  virtual std::string shell_version() const = 0;

  // Any thread. The absolute path of a user folder, or absent when the platform has none.
  virtual std::optional<std::string> base_directory(BaseDirectory which) const {
    (void)which;
    return std::nullopt;
  }
};

}  // namespace ov
