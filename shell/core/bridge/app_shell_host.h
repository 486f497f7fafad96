#pragma once

// The bridge's view of a backend's application: window facts and actions, and script in web
// views. Declared once for every backend; each defines the members over its own application
// state (shell/linux/gtk_shell_host.cpp, shell/windows/win_shell_host.cpp).

#include "shell/core/bridge/shell_host.h"

namespace ov::shell_detail {

class AppImpl;

class AppShellHost final : public ShellHost {
 public:
  explicit AppShellHost(AppImpl& app) : app_(app) {}

  void post_to_ui(std::function<void()> task) override;
  std::vector<WindowFacts> windows() override;
  std::vector<WebviewFacts> webviews() override;
  std::vector<MonitorFacts> monitors() override;
  std::optional<PhysicalPosition> cursor_position() override;
  bool toggle_maximize(std::string_view window_label) override;
  bool start_dragging(std::string_view window_label) override;
  void evaluate_script(std::string_view webview_label, const std::string& script) override;
  std::string shell_version() const override;
  std::optional<std::string> base_directory(BaseDirectory which) const override;

 private:
  AppImpl& app_;
};

}  // namespace ov::shell_detail
