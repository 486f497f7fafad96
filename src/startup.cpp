#include "src/startup.h"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <utility>

#include "context/app_context.h"
#include "shell/core/application.h"
#include "shell/core/opener/opener_extension.h"
#include "src/program.h"
#include "src/setup_hook.h"
#include "src/startup_failure.h"

namespace ov::program {

namespace {

// The generated context is large enough that building it wants more stack than a default
// thread is sure to have.
constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;
constexpr const char* kContextThreadName = "gen-app-context";  // at most 15 bytes

void* build_context(void* out) {
  pthread_setname_np(pthread_self(), kContextThreadName);
  auto& context = *static_cast<std::optional<AppContext>*>(out);
  context.emplace(context::build_app_context(embedded_assets()));
  return nullptr;
}

AppContext build_context_on_own_thread() {
  std::optional<AppContext> context;
  pthread_attr_t attributes;
  int failure = pthread_attr_init(&attributes);
  if (failure == 0) failure = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread{};
  if (failure == 0) failure = pthread_create(&thread, &attributes, build_context, &context);
  pthread_attr_destroy(&attributes);
  if (failure != 0) fail_startup("unable to create thread with 8MiB stack", std::strerror(failure));
  pthread_join(thread, nullptr);
  return std::move(*context);
}

}  // namespace

void run() {
  Builder builder;  // draws this run's bridge key
  builder.register_extension(opener::make_opener_extension());
  builder.setup(&open_main_window);
  AppContext context = build_context_on_own_thread();
  auto app = std::move(builder).build(std::move(context));
  if (!app) fail_startup("运行 Ombrevalline 桌面外壳失败", app.error().message);
  app->run();
}

}  // namespace ov::program
