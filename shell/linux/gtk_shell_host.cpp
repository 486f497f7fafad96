/*
 * Answers the bridge's queries about windows, web views, monitors, the cursor and user directories
 * from GTK, GDK and GLib state, and carries out its window and script requests. Every position and
 * size leaves here in physical pixels: logical GTK values are multiplied by the scale factor of
 * the widget or monitor they come from. AppShellHost looks windows up by label in app_.windows and
 * calls GTK directly, so its methods belong on the GTK thread; post_to_ui and run_on_main_thread
 * queue work there through the default main context.
 */
#include "shell/linux/gtk_shell_host.h"

#include <gtk/gtk.h>

#include <cmath>

#include "shell/linux/app_impl.h"

namespace ov::linux_shell {

namespace {

constexpr const char* kShellVersion = "0.1.0";

// Runs the task once and removes its idle source, which in turn makes GLib call delete_task to
// free the heap copy.
gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

// Sizes clamp at zero: width 800 at scale 2 gives 1600, while 0 or -5 gives 0. Positions skip this
// because they may be negative.
std::uint32_t physical(int logical, int scale) {
  return logical <= 0 ? 0 : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

// The work area is the geometry less panels and docks; a monitor without a model string leaves
// name empty.
MonitorFacts monitor_facts(GdkMonitor* monitor) {
  MonitorFacts facts;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  if (const char* model = gdk_monitor_get_model(monitor)) facts.name = model;
  facts.position = {geometry.x * scale, geometry.y * scale};
  facts.size = {physical(geometry.width, scale), physical(geometry.height, scale)};
  facts.work_area_position = {work.x * scale, work.y * scale};
  facts.work_area_size = {physical(work.width, scale), physical(work.height, scale)};
  facts.scale_factor = scale;
  facts.primary = gdk_monitor_is_primary(monitor);
  return facts;
}

// Window-manager state, frame extents and the current monitor need a realized GdkWindow; before
// that they keep their defaults.
WindowFacts window_facts(const BrowserWindow& entry) {
  WindowFacts facts;
  GtkWindow* window = entry.window;
  GtkWidget* widget = GTK_WIDGET(window);
  int scale = gtk_widget_get_scale_factor(widget);
  facts.label = entry.label;
  if (const char* title = gtk_window_get_title(window)) facts.title = title;
  facts.scale_factor = scale;
  facts.resizable = gtk_window_get_resizable(window);
  facts.decorated = gtk_window_get_decorated(window);
  facts.closable = gtk_window_get_deletable(window);
  facts.visible = gtk_widget_get_visible(widget);
  facts.focused = gtk_window_is_active(window);
  facts.maximized = gtk_window_is_maximized(window);
  facts.enabled = gtk_widget_get_sensitive(widget);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  facts.inner_size = {physical(width, scale), physical(height, scale)};
  // Outer size falls back to the inner size until the frame extents below replace it.
  facts.outer_size = facts.inner_size;
  if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    facts.inner_position = {x * scale, y * scale};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    facts.outer_position = {frame.x * scale, frame.y * scale};
    facts.outer_size = {physical(frame.width, scale), physical(frame.height, scale)};
    GdkWindowState state = gdk_window_get_state(gdk_window);
    facts.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    facts.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    facts.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
    if (GdkMonitor* monitor =
            gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window)) {
      facts.current_monitor = monitor_facts(monitor);
    }
  }
  gboolean dark = FALSE;
  // The dark preference is application-wide, so every window reports the same theme.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  facts.theme = dark ? "dark" : "light";
  return facts;
}

}  // namespace

void run_on_main_thread(std::function<void()> task) {
  // g_idle_add_full is safe from any thread; the default main context is the GTK loop's.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                  delete_task);
}

}  // namespace ov::linux_shell

namespace ov::shell_detail {

using namespace ov::linux_shell;

void AppShellHost::post_to_ui(std::function<void()> task) {
  run_on_main_thread(std::move(task));
}

// One entry per tracked window, in the order app_.windows holds them.
std::vector<WindowFacts> AppShellHost::windows() {
  std::vector<WindowFacts> all;
  for (const auto& entry : app_.windows) all.push_back(window_facts(*entry));
  return all;
}

std::vector<WebviewFacts> AppShellHost::webviews() {
  std::vector<WebviewFacts> all;
  for (const auto& entry : app_.windows) {
    // Windows without a web view are skipped, and each view shares its window's label.
    if (entry->view == nullptr) continue;
    GtkWidget* view = GTK_WIDGET(entry->view);
    int scale = gtk_widget_get_scale_factor(view);
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    WebviewFacts facts;
    facts.label = entry->label;
    facts.window_label = entry->label;
    // Position comes from the view's allocation, e.g. an allocation of 800x600 at (0,0) with scale
    // 2 gives (0,0) and 1600x1200.
    facts.position = {allocation.x * scale, allocation.y * scale};
    facts.size = {physical(allocation.width, scale), physical(allocation.height, scale)};
    all.push_back(std::move(facts));
  }
  return all;
}

std::vector<MonitorFacts> AppShellHost::monitors() {
  std::vector<MonitorFacts> all;
  GdkDisplay* display = gdk_display_get_default();
  // With no default display the list is empty; otherwise monitors come in GDK's index order.
  if (display == nullptr) return all;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) all.push_back(monitor_facts(gdk_display_get_monitor(display, i)));
  return all;
}

std::optional<PhysicalPosition> AppShellHost::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Scale comes from the monitor under the pointer, 1 if none is found: pointer (100,50) on a
  // scale-2 monitor gives (200,100).
  int scale = 1;
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) {
    scale = gdk_monitor_get_scale_factor(monitor);
  }
  return PhysicalPosition{x * scale, y * scale};
}

bool AppShellHost::toggle_maximize(std::string_view window_label) {
  auto* entry = app_.find_window(window_label);
  // Fails for an unknown label or a window that cannot be resized; otherwise it flips between
  // maximized and unmaximized.
  if (entry == nullptr || !gtk_window_get_resizable(entry->window)) return false;
  if (gtk_window_is_maximized(entry->window)) {
    gtk_window_unmaximize(entry->window);
  } else {
    gtk_window_maximize(entry->window);
  }
  return true;
}

bool AppShellHost::start_dragging(std::string_view window_label) {
  auto* entry = app_.find_window(window_label);
  if (entry == nullptr) return false;
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return false;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The request comes a moment after the press: move with the button still held, and not at all
  // once it is released (a move started then would hold the pointer until the next click).
  GdkModifierType state = static_cast<GdkModifierType>(0);
  // With no GdkWindow the state stays empty, no button is found and the request fails.
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(entry->window))) {
    gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &state);
  }
  int button = 0;
  // The lowest-numbered held button wins: buttons 1 and 3 both down start the move with button 1.
  if (state & GDK_BUTTON1_MASK) {
    button = 1;
  } else if (state & GDK_BUTTON2_MASK) {
    button = 2;
  } else if (state & GDK_BUTTON3_MASK) {
    button = 3;
  }
  if (button == 0) return false;
  // The window manager takes the move over from here; without one nothing moves.
  gtk_window_begin_move_drag(entry->window, button, x, y, GDK_CURRENT_TIME);
  return true;
}

void AppShellHost::evaluate_script(std::string_view webview_label, const std::string& script) {
  // Web views are found through the window list because each view carries its window's label.
  auto* entry = app_.find_window(webview_label);
  if (entry == nullptr || entry->view == nullptr) return;
  // The length is passed, so the script need not end in NUL; with no callback, results and errors
  // are dropped.
  webkit_web_view_evaluate_javascript(entry->view, script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

std::string AppShellHost::shell_version() const {
  return kShellVersion;
}

std::optional<std::string> AppShellHost::base_directory(BaseDirectory which) const {
  // Special directories may be unset by the user's configuration, giving no value.
  auto special = [](GUserDirectory dir) -> std::optional<std::string> {
    const char* path = g_get_user_special_dir(dir);
    if (path == nullptr) return std::nullopt;
    return std::string(path);
  };
  // Base directories that come back null or empty give no value as well.
  auto text = [](const char* path) -> std::optional<std::string> {
    if (path == nullptr || *path == '\0') return std::nullopt;
    return std::string(path);
  };
  switch (which) {
    case BaseDirectory::Audio:
      return special(G_USER_DIRECTORY_MUSIC);
    case BaseDirectory::Cache:
      return text(g_get_user_cache_dir());
    case BaseDirectory::Config:
      return text(g_get_user_config_dir());
    case BaseDirectory::Data:
    // Data and LocalData resolve to the same directory.
    case BaseDirectory::LocalData:
      return text(g_get_user_data_dir());
    case BaseDirectory::Document:
      return special(G_USER_DIRECTORY_DOCUMENTS);
    case BaseDirectory::Download:
      return special(G_USER_DIRECTORY_DOWNLOAD);
    case BaseDirectory::Picture:
      return special(G_USER_DIRECTORY_PICTURES);
    case BaseDirectory::Public:
      return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case BaseDirectory::Video:
      return special(G_USER_DIRECTORY_VIDEOS);
    case BaseDirectory::Desktop:
      return special(G_USER_DIRECTORY_DESKTOP);
    case BaseDirectory::Template:
      return special(G_USER_DIRECTORY_TEMPLATES);
    case BaseDirectory::Temp:
      return text(g_get_tmp_dir());
    case BaseDirectory::Home:
      return text(g_get_home_dir());
    case BaseDirectory::Runtime:
      return text(g_get_user_runtime_dir());
    case BaseDirectory::Font: {
      auto data = text(g_get_user_data_dir());
      if (!data) return std::nullopt;
      // A data directory of /x/share gives /x/share/fonts.
      return *data + "/fonts";
    }
    case BaseDirectory::Resource:
    // Resource and Executable both give the directory holding the running executable, resolved
    // through /proc/self/exe; a failed read gives no value.
    case BaseDirectory::Executable: {
      std::error_code error;
      auto self = std::filesystem::read_symlink("/proc/self/exe", error);
      if (error) return std::nullopt;
      return self.parent_path().string();
    }
  }
  // Reached only for values outside the listed enumerators.
  return std::nullopt;
}

}  // namespace ov::shell_detail
