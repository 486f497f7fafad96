#pragma once

// The opener's operating-system calls on Windows: ShellExecuteExW for URLs, files and named
// programs, and the shell's folder view (SHOpenFolderAndSelectItems) for folders and reveals.

#include "shell/core/opener/opener_os.h"

namespace ov::windows_shell {

class WindowsOpenerOs final : public opener::OpenerOs {
 public:
  std::optional<std::string> open_target(const std::string& target,
                                         const std::optional<std::string>& program) override;
  opener::RevealResult reveal(const std::string& folder,
                              const std::vector<std::string>& items) override;
};

}  // namespace ov::windows_shell
