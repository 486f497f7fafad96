#pragma once

// An extension registered with the shell: a named command area ("plugin:<name>|<command>"),
// its command dispatcher and the script it puts at the start of every document.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/expected.h"
#include "shell/core/permissions.h"

namespace ov {

// The labels of the window and web view a request came from, as the backend knows them (never
// as the page claims them).
struct SenderLabels {
  std::string window;
  std::string webview;
};

// A command's answer: a value resolves the page's promise (null for "no value"), an Error
// rejects it with the error's text.
using CommandResult = Expected<nlohmann::json>;

// One admitted request, as an extension's dispatcher sees it.
struct ExtensionCall {
  std::string_view command;    // without the "plugin:<name>|" prefix
  const nlohmann::json& args;  // the argument object (an empty object when none was sent)
  const SenderLabels& sender;
  const RequestOrigin& origin;
  const PermissionData& permissions;
  // The grant entries that admitted the request; their scope ids name command scopes.
  std::span<const GrantEntry* const> grants;
};

// Runs on a worker thread, never on the UI thread, and may block for a bounded time. Returns
// nothing when the extension has no such command: the bridge then answers
// "Command <command> not found".
using ExtensionDispatcher = std::function<std::optional<CommandResult>(const ExtensionCall&)>;

struct Extension {
  std::string name;
  ExtensionDispatcher dispatch;
  std::string start_script;  // empty when the extension has none
};

}  // namespace ov
