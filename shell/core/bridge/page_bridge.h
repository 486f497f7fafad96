#pragma once

// What every backend's application builds alike from the context, the bridge key and the
// registered extensions: the page-start scripts each web view runs, and the bridge that answers
// their requests. The backend gives only what differs per platform (bridge endpoint, message
// channel, local scheme or origins, path separators).

#include <memory>
#include <string>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/bridge/bridge.h"
#include "shell/core/bridge/extension.h"
#include "shell/core/bridge/page_scripts.h"
#include "shell/core/bridge/shell_host.h"

namespace ov {

struct PageBridge {
  std::vector<std::string> page_scripts;  // in the order the web view runs them
  std::unique_ptr<Bridge> bridge;
};

// `script_options` without the key and the extension scripts: both are filled in here, the
// extensions' start scripts in registration order. `context` and `host` must outlive the bridge.
PageBridge make_page_bridge(const AppContext& context, const std::string& bridge_key,
                            std::vector<Extension> extensions, ShellHost& host,
                            PageScriptOptions script_options, BridgeOptions bridge_options);

}  // namespace ov
