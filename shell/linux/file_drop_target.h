#pragma once

// The shell's own drop handling on a WebKitGTK view: files dragged in from other programs are
// reported as the shell's drag events, everything else dragged in is refused, and the engine
// never sees either (so it can neither navigate to a dropped file nor give the page a drop).

#include <webkit2/webkit2.h>

namespace ov::shell_detail {
class AppImpl;
}

namespace ov::linux_shell {

// Lives as long as the view; `app` must outlive it.
void install_file_drop_target(WebKitWebView* view, shell_detail::AppImpl& app);

}  // namespace ov::linux_shell
