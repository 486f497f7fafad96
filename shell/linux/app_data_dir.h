#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "shell/core/expected.h"

namespace ov::linux_shell {

// Reads one environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// The per-user data folder of the XDG base directory rules joined with `identifier`:
// $XDG_DATA_HOME when it is set to an absolute path (the rules say to ignore a relative one),
// otherwise $HOME/.local/share. Fails when neither gives an absolute path.
Expected<std::filesystem::path> resolve_app_data_dir(std::string_view identifier,
                                                     const EnvLookup& env);

}  // namespace ov::linux_shell
