#pragma once

// An extension registered with the shell: a named command area ("plugin:<name>|<command>"),
// its command dispatcher, the script it puts at the start of every document, and the hooks the
// shell calls at build time, before each navigation and at page loads.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// Called once when the application is built, before any web view exists, with the extension's
// settings from the application context's extension configuration (null when it gives none).
// An error stops the start-up.
using ExtensionConfigure = std::function<Expected<std::monostate>(const nlohmann::json& settings)>;

// A navigation a web view is about to make (not a request for a new window).
struct NavigationRequest {
  std::string_view webview;  // label
  std::string_view url;
};

enum class PageLoadStage { started, finished };

struct PageLoad {
  std::string_view webview;  // label
  std::string_view url;
  PageLoadStage stage;
};

// UI thread. False objects to the navigation, which then does not happen.
using NavigationHook = std::function<bool(const NavigationRequest&)>;
// UI thread. Told of the start and the end of each page load.
using PageLoadHook = std::function<void(const PageLoad&)>;

// Members left empty mean "nothing to do": no commands, no script, no settings read, every
// navigation allowed, page loads ignored.
struct Extension {
  std::string name;
  ExtensionDispatcher dispatch;
  std::string start_script;  // empty when the extension has none
  ExtensionConfigure configure = {};
  NavigationHook allow_navigation = {};
  PageLoadHook on_page_load = {};
};

struct AppContext;

// Runs each extension's configure step with its settings from `context`. The first failure is
// returned, naming the extension.
Expected<std::monostate> configure_extensions(std::span<const Extension> extensions,
                                              const AppContext& context);

// Asks every extension; the navigation goes ahead when none objects.
bool navigation_allowed(std::span<const Extension> extensions, const NavigationRequest& request);

void notify_page_load(std::span<const Extension> extensions, const PageLoad& load);

}  // namespace ov
