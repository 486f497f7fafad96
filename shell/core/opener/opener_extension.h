#pragma once

// The opener extension as the shell registers it: name "opener", its command dispatcher, the
// link-interception script it puts at the start of every document, and the step that reads its
// configuration when the application is built. It allows every navigation and ignores page
// loads.

#include <memory>
#include <string_view>

#include "shell/core/bridge/extension.h"
#include "shell/core/opener/opener_os.h"

namespace ov::opener {

// The link-interception script: one bubbling click listener on the window that sends
// "plugin:opener|open_url" for links that ask for a new browsing context.
std::string_view link_interception_script();

// `os` (not null) makes the operating-system calls of the commands; it is shared by the
// commands that run at the same time on the bridge's workers.
Extension make_opener_extension(std::shared_ptr<OpenerOs> os);

}  // namespace ov::opener
