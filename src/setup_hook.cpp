#include "src/setup_hook.h"

#include <filesystem>
#include <system_error>

#include "shell/core/url.h"
#include "src/program.h"
#include "src/startup_failure.h"

namespace ov::program {

SetupResult open_main_window(App& app) {
  auto site = Url::parse(site_url());
  if (!site) fail_startup("解析线上站点 URL 失败", site.error().message);

  WindowSettings settings;
  settings.label = "main";
  settings.external_url = site->href();
  settings.title = "Ombrevalline";
  settings.inner_size = {1280, 820};
  settings.min_inner_size = LogicalSize{980, 640};
  settings.resizable = true;
  settings.fullscreen = false;
  settings.centred = true;

  auto app_data = app.app_data_dir();
  if (!app_data) fail_startup("获取 app data dir 失败", app_data.error().message);

  std::filesystem::path webview_data = *app_data / "webview";
  // The profile folder belongs to the engine; when it cannot be made, the engine is still given
  // the same path and copes as it can.
  std::error_code ignored;
  std::filesystem::create_directories(webview_data, ignored);
  settings.data_directory = webview_data;

  auto window = app.create_window(settings);
  if (!window) fail_startup("创建主窗口失败", window.error().message);
  return std::monostate{};
}

}  // namespace ov::program
