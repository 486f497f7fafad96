#pragma once

// The path area's commands: string logic over paths with "/" separators (no file-system access
// except the current directory for resolve) and the user's folders by number.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/bridge/extension.h"
#include "shell/core/bridge/shell_host.h"

namespace ov::path_logic {

std::string normalize(std::string_view path);  // "." and ".." resolved, repeated "/" folded
std::string join(const std::vector<std::string>& parts);
std::string resolve(const std::vector<std::string>& parts, std::string_view current_directory);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view suffix = {});
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

// The folder numbers resolve_directory takes. The App* folders are the corresponding user
// folder with the application identifier below it.
enum class DirectoryNumber : unsigned {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

}  // namespace ov::path_logic

namespace ov {

// Runs plugin:path|<command>.
CommandResult run_path_command(std::string_view command, const nlohmann::json& args,
                               std::string_view app_identifier, const ShellHost& host);

}  // namespace ov
