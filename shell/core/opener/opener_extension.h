#pragma once

// The opener extension as the shell registers it: name "opener", its command dispatcher and
// the link-interception script it puts at the start of every document.

#include <string_view>

#include "shell/core/bridge/extension.h"

namespace ov::opener {

// The link-interception script: one bubbling click listener on the window that sends
// "plugin:opener|open_url" for links that ask for a new browsing context.
std::string_view link_interception_script();

Extension make_opener_extension();

}  // namespace ov::opener
