#pragma once

#include "shell/core/window_icon.h"

namespace ov::context {

// The 32 x 32 RGBA icon of every window that has none of its own; its pixels are constant data
// of the program.
const ov::WindowIcon& default_window_icon();

}  // namespace ov::context
