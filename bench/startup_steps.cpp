// The program's start-up, step for step as the program runs it, with a timestamp after each
// step on the error stream ("step <name> <CLOCK_MONOTONIC ns>"). The benchmark runs it like the
// program, on the same page, and reads the steps to see where the time before the first load
// goes. Everything else (context, shell, setup hook) is the program's own code.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include "context/app_context.h"
#include "shell/core/application.h"
#include "shell/core/opener/opener_extension.h"
#include "shell/core/opener/opener_os.h"
#include "shell/core/platform_thread.h"
#include "src/program.h"
#include "src/setup_hook.h"

std::string_view ov::program::site_url() {
  return OV_BENCH_SITE_URL;
}

namespace {

void stamp(const char* step) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  std::fprintf(stderr, "step %s %lld\n", step, ns);
}

ov::AppContext build_context_on_own_thread() {
  std::optional<ov::AppContext> context;
  auto ran = ov::run_on_thread_with_stack(
      std::size_t{8} * 1024 * 1024, {"create the generated application context", "gen-app-context"},
      [&context] {
        context.emplace(ov::context::build_app_context(ov::program::embedded_assets()));
      });
  if (!ran) std::abort();
  return std::move(*context);
}

ov::SetupResult timed_setup(ov::App& app) {
  stamp("loop-ready");
  ov::SetupResult result = ov::program::open_main_window(app);
  stamp("window-requested");
  return result;
}

}  // namespace

int main() {
  stamp("main");
  ov::Builder builder;
  stamp("builder");
  builder.register_extension(ov::opener::make_opener_extension(ov::opener::platform_opener_os()));
  builder.setup(&timed_setup);
  stamp("extension");
  ov::AppContext context = build_context_on_own_thread();
  stamp("context");
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
    return 1;
  }
  stamp("app-built");
  app->run();
}
