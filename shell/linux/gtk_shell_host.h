#pragma once

// The GTK shell's side of the bridge: its ShellHost (shell_detail::AppShellHost, defined in
// gtk_shell_host.cpp) and the way any thread hands work to the GTK thread.

#include <functional>

#include "shell/core/bridge/app_shell_host.h"

namespace ov::linux_shell {

// Runs `task` on the main thread's loop; callable from any thread.
void run_on_main_thread(std::function<void()> task);

}  // namespace ov::linux_shell
