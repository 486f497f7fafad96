#include "src/startup.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "context/app_context.h"
#include "shell/core/application.h"
#include "shell/core/opener/opener_extension.h"
#include "shell/core/platform_thread.h"
#include "src/program.h"
#include "src/setup_hook.h"
#include "src/startup_failure.h"

namespace ov::program {

namespace {

// The generated context is large enough that building it wants more stack than a default
// thread is sure to have.
constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;
constexpr ThreadName kContextThreadName{"create the generated application context",
                                        "gen-app-context"};

AppContext build_context_on_own_thread() {
  std::optional<AppContext> context;
  auto ran = run_on_thread_with_stack(kContextThreadStack, kContextThreadName, [&context] {
    context.emplace(context::build_app_context(embedded_assets()));
  });
  if (!ran) fail_startup("unable to create thread with 8MiB stack", ran.error().message);
  return std::move(*context);
}

}  // namespace

void run() {
  Builder builder;  // draws this run's bridge key
  builder.register_extension(opener::make_opener_extension(opener::platform_opener_os()));
  builder.setup(&open_main_window);
  AppContext context = build_context_on_own_thread();
  auto app = std::move(builder).build(std::move(context));
  if (!app) fail_startup("运行 Ombrevalline 桌面外壳失败", app.error().message);
  app->run();
}

}  // namespace ov::program
