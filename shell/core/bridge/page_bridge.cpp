/*
 * Builds the page-start scripts and the bridge from one key and one extension list, so both carry
 * the same key.
 */
#include "shell/core/bridge/page_bridge.h"

#include <utility>

namespace ov {

PageBridge make_page_bridge(const AppContext& context, const std::string& bridge_key,
                            std::vector<Extension> extensions, ShellHost& host,
                            PageScriptOptions script_options, BridgeOptions bridge_options) {
  script_options.bridge_key = bridge_key;
  // Cleared first so that only these extensions' scripts appear, in their order.
  script_options.extension_scripts.clear();
  for (const Extension& extension : extensions) {
    if (!extension.start_script.empty())
      script_options.extension_scripts.push_back(extension.start_script);
  }
  PageBridge made;
  made.page_scripts = page_start_scripts(script_options);
  // The extensions are moved into the bridge only after the loop above has copied their start
  // scripts.
  made.bridge = std::make_unique<Bridge>(context, bridge_key, std::move(extensions), host,
                                         std::move(bridge_options));
  return made;
}

}  // namespace ov
