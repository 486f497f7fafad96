/*
 * Builds the opener extension record around one shared OpenerState that both closures capture, so
 * the configuration stored by configure is the one every later dispatch reads. Dispatch packs the
 * call's permissions and admitting grants with that state into a CommandContext, runs the opener
 * dispatcher, and turns its answer into a bridge result.
 */
#include "shell/core/opener/opener_extension.h"

#include <utility>

#include "shell/core/opener/opener_commands.h"

namespace ov::opener {
namespace script_text {
extern const std::string_view k_link_interception;
}

namespace {

// Read once when the application is built, before any command can run; the commands then only
// read it, from any worker.
struct OpenerState {
  std::shared_ptr<OpenerOs> os;
  OpenerConfig config;
};

}  // namespace

std::string_view link_interception_script() {
  return script_text::k_link_interception;
}

Extension make_opener_extension(std::shared_ptr<OpenerOs> os) {
  auto state = std::make_shared<OpenerState>();
  state->os = std::move(os);

  Extension extension;
  extension.name = "opener";
  extension.start_script = std::string(link_interception_script());
  // A configuration that fails to read leaves the stored config as it was and hands the error
  // back.
  extension.configure = [state](const nlohmann::json& settings) -> Expected<std::monostate> {
    auto config = read_opener_config(settings);
    if (!config) return config.error();
    state->config = *config;
    return std::monostate{};
  };
  extension.dispatch = [state](const ExtensionCall& call) -> std::optional<CommandResult> {
    CommandContext context{call.permissions, call.grants, state->config, *state->os};
    auto answer = dispatch_opener_command(call.command, call.args, context);
    // Absent means the opener has no such command; success resolves with JSON null.
    if (!answer) return std::nullopt;
    if (!answer->ok()) return CommandResult(Error{std::move(*answer->failure)});
    return CommandResult(nlohmann::json(nullptr));
  };
  return extension;
}

}  // namespace ov::opener
