/*
 * Builds the per-user data folder path for an application identifier from the environment, failing
 * rather than guessing.
 */
#include "shell/linux/app_data_dir.h"

#include <string>

namespace ov::linux_shell {

namespace {

// Null means unset; an empty or relative value also fails.
bool absolute(const char* value) {
  return value != nullptr && value[0] == '/';
}

}  // namespace

Expected<std::filesystem::path> resolve_app_data_dir(std::string_view identifier,
                                                     const EnvLookup& env) {
  // The identifier must be exactly one path component, so that the join neither leaves the base
  // folder nor names the base itself: "a/b", "." and ".." are refused.
  if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." ||
      identifier == "..") {
    return Error{"the application identifier \"" + std::string(identifier) +
                 "\" cannot name a folder"};
  }
  std::filesystem::path base;
  if (const char* data_home = env("XDG_DATA_HOME"); absolute(data_home)) {
    base = data_home;
  } else if (const char* home = env("HOME"); absolute(home)) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return Error{"neither XDG_DATA_HOME nor HOME is set to an absolute path"};
  }
  return base / std::string(identifier);
}

}  // namespace ov::linux_shell
