// Drives the opener's Windows layer from the command line, for the tests under wine:
//   opener_probe open <target> [program]
//   opener_probe reveal <folder> <item>...
// Prints "ok" or what went wrong, and exits with 0 on success.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/windows/opener_os_windows.h"
#include "shell/windows/text_conversion.h"

int wmain(int argc, wchar_t** argv) {
  using ov::windows_shell::to_utf8;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    auto arg = to_utf8(argv[i]);
    if (!arg) {
      std::printf("argument %d is not valid UTF-16\n", i);
      return 2;
    }
    args.push_back(*arg);
  }
  ov::windows_shell::WindowsOpenerOs os;
  if (args.size() >= 2 && args.size() <= 3 && args[0] == "open") {
    std::optional<std::string> program;
    if (args.size() == 3) program = args[2];
    auto error = os.open_target(args[1], program);
    std::printf("%s\n", error ? ("error: " + *error).c_str() : "ok");
    return error ? 1 : 0;
  }
  if (args.size() >= 3 && args[0] == "reveal") {
    std::vector<std::string> items(args.begin() + 2, args.end());
    auto result = os.reveal(args[1], items);
    if (result.unconvertible_path) {
      std::printf("unconvertible: %s\n", result.unconvertible_path->c_str());
      return 1;
    }
    std::printf("ok%s\n",
                result.error ? (" (folder not shown: " + *result.error + ")").c_str() : "");
    return 0;
  }
  std::printf("usage: opener_probe open <target> [program] | reveal <folder> <item>...\n");
  return 2;
}
