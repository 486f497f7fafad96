#pragma once

// The bridge's view of the GTK shell: window facts and actions, and script in web views.

#include "shell/core/bridge/shell_host.h"

namespace ov::shell_detail {
class AppImpl;
}

namespace ov::linux_shell {

class GtkShellHost final : public ShellHost {
 public:
  explicit GtkShellHost(shell_detail::AppImpl& app) : app_(app) {}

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
  shell_detail::AppImpl& app_;
};

// Runs `task` on the main thread's loop; callable from any thread.
void run_on_main_thread(std::function<void()> task);

}  // namespace ov::linux_shell
