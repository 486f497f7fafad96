#pragma once

// The opener extension's commands on the host: open a URL or a path with the user's default
// handler (or a named program), and reveal files in the file manager. They run after the
// permission check has admitted the request, and check the target against the opener's scope.

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/opener/opener_os.h"
#include "shell/core/permissions.h"

namespace ov::opener {

// The extension's own settings, read once when it is registered.
struct OpenerConfig {
  // Whether a "." opening a path component must be matched literally by path entries.
  std::optional<bool> require_literal_leading_dot;
};

// Reads the extension's settings from its configuration object (null or absent members give
// the defaults). A member of the wrong type is an error: the configuration is compiled in.
Expected<OpenerConfig> read_opener_config(const nlohmann::json& extension_config);

// What a command needs besides its arguments.
struct CommandContext {
  const PermissionData& permissions;
  // The grant entries that admitted the request; their scope ids name command scopes.
  std::span<const GrantEntry* const> admitting_entries;
  const OpenerConfig& config;
  OpenerOs& os;
};

// The answer to the page's call: success resolves its promise with null, a failure rejects it
// with the one text.
struct CommandAnswer {
  std::optional<std::string> failure;
  bool ok() const { return !failure.has_value(); }
};

// `args` is the request's argument object; anything but an object reads as one without members.
CommandAnswer open_url(const nlohmann::json& args, const CommandContext& context);
CommandAnswer open_path(const nlohmann::json& args, const CommandContext& context);
CommandAnswer reveal_item_in_dir(const nlohmann::json& args, const CommandContext& context);

// Runs the command named without its "plugin:opener|" prefix. Absent when the opener has no
// such command; the bridge then answers "Command <name> not found".
std::optional<CommandAnswer> dispatch_opener_command(std::string_view name,
                                                     const nlohmann::json& args,
                                                     const CommandContext& context);

}  // namespace ov::opener
