/*
 * Answers AppShellHost's queries on Windows by reading app_'s window list and Win32 state into
 * WindowFacts, WebviewFacts and MonitorFacts. All sizes and positions are physical pixels, and
 * each scale factor is the DPI divided by 96. The window commands look the target up by label in
 * app_ and return false, or do nothing, when no entry matches. base_directory maps each
 * BaseDirectory to a shell known folder, the temp path or the executable's folder, and gives
 * nullopt when none applies or a lookup fails.
 */
#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include "shell/core/bridge/app_shell_host.h"
#include "shell/windows/app_impl.h"
#include "shell/windows/text_conversion.h"
#include "shell/windows/win32_support.h"

namespace ov::windows_shell {

namespace {

constexpr const char* kShellVersion = "0.1.0";

PhysicalSize size_of(const RECT& rect) {
  // A rectangle inverted by a failed query yields 0 rather than a huge unsigned size.
  return {static_cast<std::uint32_t>(std::max<LONG>(0, rect.right - rect.left)),
          static_cast<std::uint32_t>(std::max<LONG>(0, rect.bottom - rect.top))};
}

MonitorFacts monitor_facts(HMONITOR monitor) {
  MonitorFacts facts;
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  // When the query fails, default-constructed facts are returned.
  if (!GetMonitorInfoW(monitor, &info)) return facts;
  facts.name = to_utf8_lossy(info.szDevice);
  facts.position = {info.rcMonitor.left, info.rcMonitor.top};
  facts.size = size_of(info.rcMonitor);
  facts.work_area_position = {info.rcWork.left, info.rcWork.top};
  facts.work_area_size = size_of(info.rcWork);
  // For example, a monitor at 144 DPI reports 144/96 = 1.5.
  facts.scale_factor = static_cast<double>(dpi_for_monitor(monitor)) / kDefaultDpi;
  facts.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  return facts;
}

WindowFacts window_facts(const BrowserWindow& entry) {
  WindowFacts facts;
  HWND window = entry.window;
  facts.label = entry.label;
  int length = GetWindowTextLengthW(window);
  // The buffer has one extra slot for the terminator. Resizing to the count GetWindowTextW reports
  // drops that slot and any shortfall if the title changed in between.
  std::wstring title(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), length + 1)));
  facts.title = to_utf8_lossy(title);
  facts.scale_factor = static_cast<double>(dpi_for_window(window)) / kDefaultDpi;
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  // The client area's top-left corner, converted to screen coordinates, is the inner position.
  ClientToScreen(window, &origin);
  facts.inner_position = {origin.x, origin.y};
  facts.inner_size = size_of(client);
  RECT outer{};
  GetWindowRect(window, &outer);
  facts.outer_position = {outer.left, outer.top};
  facts.outer_size = size_of(outer);
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  facts.minimized = IsIconic(window) != FALSE;
  facts.maximized = IsZoomed(window) != FALSE;
  facts.focused = GetForegroundWindow() == window;
  facts.decorated = (style & WS_CAPTION) != 0;
  facts.resizable = (style & WS_THICKFRAME) != 0;
  facts.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  facts.minimizable = (style & WS_MINIMIZEBOX) != 0;
  facts.closable = (style & WS_SYSMENU) != 0;
  facts.visible = IsWindowVisible(window) != FALSE;
  facts.enabled = IsWindowEnabled(window) != FALSE;
  facts.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
  // Fullscreen is inferred from the style alone: a popup window without a caption.
  facts.fullscreen = (style & WS_POPUP) != 0 && (style & WS_CAPTION) == 0;
  facts.theme = "light";
  // MONITOR_DEFAULTTONULL leaves current_monitor unset for a window that lies on no monitor.
  if (HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL))
    facts.current_monitor = monitor_facts(monitor);
  return facts;
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<MonitorFacts>*>(data)->push_back(monitor_facts(monitor));
  // TRUE keeps the enumeration going; data is the vector passed by monitors().
  return TRUE;
}

std::optional<std::string> known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::string> folder;
  if (SUCCEEDED(result) && path != nullptr) folder = to_utf8(path);
  // This runs on both paths: path is either null or memory that the shell allocated.
  CoTaskMemFree(path);
  return folder;
}

std::optional<std::string> executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    // A length equal to the buffer size means the name was cut short, so the buffer doubles (260,
    // 520, ...) and the call is retried.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Only the folder is kept, without its trailing separator.
  auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::nullopt;
  return to_utf8(std::wstring_view(path).substr(0, slash));
}

}  // namespace

}  // namespace ov::windows_shell

namespace ov::shell_detail {

using namespace ov::windows_shell;

void AppShellHost::post_to_ui(std::function<void()> task) {
  app_.post(std::move(task));
}

std::vector<WindowFacts> AppShellHost::windows() {
  std::vector<WindowFacts> all;
  for (const auto& entry : app_.windows) all.push_back(window_facts(*entry));
  return all;
}

std::vector<WebviewFacts> AppShellHost::webviews() {
  std::vector<WebviewFacts> all;
  // Each window with a container reports one webview that has the window's own label and fills the
  // container from its origin.
  for (const auto& entry : app_.windows) {
    if (entry->container == nullptr) continue;
    RECT bounds{};
    GetClientRect(entry->container, &bounds);
    WebviewFacts facts;
    facts.label = entry->label;
    facts.window_label = entry->label;
    facts.position = {0, 0};
    facts.size = size_of(bounds);
    all.push_back(std::move(facts));
  }
  return all;
}

std::vector<MonitorFacts> AppShellHost::monitors() {
  std::vector<MonitorFacts> all;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&all));
  return all;
}

std::optional<PhysicalPosition> AppShellHost::cursor_position() {
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return PhysicalPosition{point.x, point.y};
}

bool AppShellHost::toggle_maximize(std::string_view window_label) {
  auto* entry = app_.find_window(window_label);
  if (entry == nullptr) return false;
  // A window without a maximize box is left alone and reported as refused.
  if ((GetWindowLongPtrW(entry->window, GWL_STYLE) & WS_MAXIMIZEBOX) == 0) return false;
  ShowWindow(entry->window, IsZoomed(entry->window) ? SW_RESTORE : SW_MAXIMIZE);
  return true;
}

bool AppShellHost::start_dragging(std::string_view window_label) {
  auto* entry = app_.find_window(window_label);
  if (entry == nullptr) return false;
  // The system's own move loop takes over, as if the caption had been pressed.
  ReleaseCapture();
  PostMessageW(entry->window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  return true;
}

void AppShellHost::evaluate_script(std::string_view webview_label, const std::string& script) {
  // Webviews are found by their window's label, which is the label webviews() reports for them.
  auto* entry = app_.find_window(webview_label);
  if (entry == nullptr || !entry->webview) return;
  auto wide = to_wide(script);
  if (!wide) return;
  // No completion handler is passed, so the script's result and errors are not reported back.
  entry->webview->ExecuteScript(wide->c_str(), nullptr);
}

std::string AppShellHost::shell_version() const {
  return kShellVersion;
}

std::optional<std::string> AppShellHost::base_directory(BaseDirectory which) const {
  switch (which) {
    case BaseDirectory::Audio:
      return known_folder(FOLDERID_Music);
    case BaseDirectory::Cache:
    case BaseDirectory::LocalData:
      return known_folder(FOLDERID_LocalAppData);
    case BaseDirectory::Config:
    case BaseDirectory::Data:
      return known_folder(FOLDERID_RoamingAppData);
    case BaseDirectory::Document:
      return known_folder(FOLDERID_Documents);
    case BaseDirectory::Download:
      return known_folder(FOLDERID_Downloads);
    case BaseDirectory::Picture:
      return known_folder(FOLDERID_Pictures);
    case BaseDirectory::Public:
      return known_folder(FOLDERID_Public);
    case BaseDirectory::Video:
      return known_folder(FOLDERID_Videos);
    case BaseDirectory::Desktop:
      return known_folder(FOLDERID_Desktop);
    case BaseDirectory::Font:
      return known_folder(FOLDERID_Fonts);
    case BaseDirectory::Home:
      return known_folder(FOLDERID_Profile);
    case BaseDirectory::Template:
      return known_folder(FOLDERID_Templates);
    case BaseDirectory::Temp: {
      wchar_t buffer[MAX_PATH + 2];
      // GetTempPathW returns the length without the terminator, or the needed size when the buffer
      // is too small. So a length above MAX_PATH + 1 means failure.
      DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
      if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
      std::wstring_view path(buffer, length);
      // A trailing separator is dropped, except on a bare root: "C:\Temp\" becomes "C:\Temp",
      // while "C:\" stays as it is.
      if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
      return to_utf8(path);
    }
    case BaseDirectory::Resource:
    case BaseDirectory::Executable:
      return executable_folder();
    case BaseDirectory::Runtime:
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators listed above.
  return std::nullopt;
}

}  // namespace ov::shell_detail
