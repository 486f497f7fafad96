#pragma once

// The operating-system calls the opener's commands make. Each platform provides one
// implementation; tests replace it with a recorder so that nothing opens on the desktop.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::opener {

// How showing one folder with its selected items went.
struct RevealResult {
  // A path the operating system could not turn into a reference to a shell item. This is the
  // one reveal failure that ends the command.
  std::optional<std::string> unconvertible_path;
  // The folder could not be shown. The command ignores this: the page asked for a best effort.
  std::optional<std::string> error;
};

class OpenerOs {
 public:
  virtual ~OpenerOs() = default;

  // Opens a URL or a file-system path. With no program, the user's default handler for it
  // takes it; with a program, that program is started with the target as its one argument.
  // Returns the operating system's error text on failure.
  virtual std::optional<std::string> open_target(const std::string& target,
                                                 const std::optional<std::string>& program) = 0;

  // Shows `folder` in the file manager with `items` (absolute paths directly inside it)
  // selected. May block the calling thread for a bounded time.
  virtual RevealResult reveal(const std::string& folder, const std::vector<std::string>& items) = 0;
};

// The operating-system calls of the platform the program is built for. Each backend defines it.
std::shared_ptr<OpenerOs> platform_opener_os();

}  // namespace ov::opener
