#pragma once

// The opener's operating-system calls on a Linux desktop, through GIO: default handlers by
// URI, named programs started without a shell, and the file manager over D-Bus.

#include "shell/core/opener/opener_os.h"

namespace ov {

class LinuxOpenerOs final : public opener::OpenerOs {
 public:
  std::optional<std::string> open_target(const std::string& target,
                                         const std::optional<std::string>& program) override;
  opener::RevealResult reveal(const std::string& folder,
                              const std::vector<std::string>& items) override;
};

}  // namespace ov
