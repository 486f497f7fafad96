#pragma once

// Where WebKitGTK behaves differently from what the shell promises, one function per difference.

#include <webkit2/webkit2.h>

namespace ov::linux_shell::quirks {

// WebKitGTK has no setting that turns pinch zoom off: swallow touchpad pinch events before the
// view sees them.
void disable_pinch_zoom(WebKitWebView* view);

// A middle click, or a click with Ctrl or Shift, on an ordinary link asks for a new browsing
// context, but WebKitGTK navigates the view itself instead of asking for a new view. Such
// requests must open nothing, like every other new-window request.
void refuse_new_context_link_clicks(WebKitWebView* view);

}  // namespace ov::linux_shell::quirks
