#include "shell/core/opener/opener_extension.h"

namespace ov::opener {
namespace script_text {
extern const std::string_view k_link_interception;
}

std::string_view link_interception_script() {
  return script_text::k_link_interception;
}

Extension make_opener_extension() {
  Extension extension;
  extension.name = "opener";
  extension.start_script = std::string(link_interception_script());
  // The opener's commands are wired in here; until then every name is unknown, which the
  // bridge answers with "Command <name> not found".
  extension.dispatch = [](const ExtensionCall&) -> std::optional<CommandResult> {
    return std::nullopt;
  };
  return extension;
}

}  // namespace ov::opener
