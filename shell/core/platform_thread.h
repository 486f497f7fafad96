#pragma once

// A short-lived thread with a stack of a given size, joined before the call returns. The
// operating-system call behind it differs per platform: each backend defines it (shell/linux with
// POSIX threads, shell/windows with CreateThread).

#include <cstddef>
#include <functional>
#include <string_view>
#include <variant>

#include "shell/core/expected.h"

namespace ov {

struct ThreadName {
  // What the thread does, for debuggers that show long names.
  std::string_view description;
  // For systems that cut names short (15 bytes on Linux).
  std::string_view short_name;
};

// Runs `work` on a new thread whose stack is `stack_bytes` and waits until it has finished.
// Fails, without running `work`, when the thread cannot be started; the error says why.
Expected<std::monostate> run_on_thread_with_stack(std::size_t stack_bytes, ThreadName name,
                                                  const std::function<void()>& work);

}  // namespace ov
