/*
 * Runs the shell's hooks over the registered extensions in registration order. Configuration
 * happens once and stops at the first error. A navigation goes ahead only if no hook objects.
 * Every extension with a page-load hook is told of the load.
 */
#include "shell/core/bridge/extension.h"

#include "shell/core/app_context.h"

namespace ov {

Expected<std::monostate> configure_extensions(std::span<const Extension> extensions,
                                              const AppContext& context) {
  // A static null gives extensions without settings a reference that outlives the call.
  static const nlohmann::json kNoSettings = nullptr;
  for (const Extension& extension : extensions) {
    if (!extension.configure) continue;
    const nlohmann::json* settings = context.extension_settings(extension.name);
    auto configured = extension.configure(settings != nullptr ? *settings : kNoSettings);
    if (!configured) {
      return Error{"the configuration of extension \"" + extension.name +
                   "\" cannot be used: " + configured.error().message};
    }
  }
  return std::monostate{};
}

bool navigation_allowed(std::span<const Extension> extensions, const NavigationRequest& request) {
  for (const Extension& extension : extensions) {
    // The first objection ends the loop, so later extensions are not asked.
    if (extension.allow_navigation && !extension.allow_navigation(request)) return false;
  }
  return true;
}

void notify_page_load(std::span<const Extension> extensions, const PageLoad& load) {
  for (const Extension& extension : extensions) {
    if (extension.on_page_load) extension.on_page_load(load);
  }
}

}  // namespace ov
