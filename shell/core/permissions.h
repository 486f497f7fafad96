#pragma once

// Permission data and the permission check of the page-to-host command bridge.
//
// Two layers: the permission manifests (what each extension offers, carried alongside for
// reference) and the resolved tables (the result of applying the capabilities to the
// manifests). Only the resolved tables take part in the check. The data is built once at
// start and read-only afterwards, so the check needs no lock of its own.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/expected.h"
#include "shell/core/wildcard.h"

namespace ov {

// ---- Manifests ----------------------------------------------------------------------------

// One permission of an extension: the bare command names it allows or denies, and scope
// values for the commands that honour scopes.
struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
};

// A named list of permission references ("allow-version", "core:window:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;                    // identifier "default"
  std::map<std::string, Permission, std::less<>> permissions;  // byte order of the identifier
  std::map<std::string, PermissionSet, std::less<>> sets;      // named sets besides the default
  std::optional<nlohmann::json> global_scope_schema;
};

// Keyed by extension key ("core", "core:window", "opener").
using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

// ---- Capabilities -------------------------------------------------------------------------

enum class OriginKind { Local, Remote };

// Where the pages a capability grants to come from: the shell's own content schemes, or
// remote pages whose URL matches one of the patterns.
struct CapabilityOrigin {
  OriginKind kind = OriginKind::Local;
  std::vector<std::string> remote_urls;  // wildcard patterns; Remote only, at least one
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // window label patterns
  std::vector<std::string> webviews;  // web view label patterns
  CapabilityOrigin origin;
  std::vector<std::string> permissions;  // references with an extension key
};

// ---- Resolved tables ----------------------------------------------------------------------

struct LocalGrantOrigin {};
struct RemoteGrantOrigin {
  WildcardPattern url;
};
using GrantOrigin = std::variant<LocalGrantOrigin, RemoteGrantOrigin>;

// One resolved grant (or denial) of one command.
struct GrantEntry {
  GrantOrigin origin;
  std::vector<WildcardPattern> windows;
  std::vector<WildcardPattern> webviews;
  std::optional<std::uint64_t> scope_id;  // key into PermissionData::command_scopes
};

struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct PermissionData {
  PermissionManifests manifests;
  // Keyed by bridge command name ("plugin:window|title").
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed_commands;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied_commands;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  // Keyed by extension key ("opener").
  std::map<std::string, ScopeValues, std::less<>> global_scopes;
};

// The bridge name of a bare command of an extension: "plugin:" + area + "|" + command, the
// area being the extension key without a leading "core:".
std::string bridge_command_name(std::string_view extension_key, std::string_view command);

// Applies the capabilities to the manifests. Fails with a readable message on an unknown
// reference, a reference cycle or an invalid pattern; the manifests are moved into the result.
Expected<PermissionData> resolve_permissions(PermissionManifests manifests,
                                             std::span<const Capability> capabilities);

// ---- The check ----------------------------------------------------------------------------

// The bridge's own channel-data fetch. A page collects queued data with it; the check never
// refuses it.
inline constexpr std::string_view kChannelFetchCommand = "plugin:bridge|fetch_channel_data";

struct RequestOrigin {
  OriginKind kind = OriginKind::Remote;
  std::string url;  // the sending page's URL (serialised when it parses)
};

// A page is local only when its URL's scheme is one of the shell's own content schemes
// (`local_schemes`, given without ":"; compared case-insensitively). Anything else,
// including text that does not parse as a URL, is remote.
RequestOrigin classify_origin(std::string_view page_url,
                              std::span<const std::string_view> local_schemes);

// Compares a received bridge key with this run's key in time independent of where they
// differ (and of the received length). An empty expected key never matches.
bool bridge_key_matches(std::string_view expected, std::string_view received);

enum class KeyProblem { Missing, Wrong };

// The one error-stream line for a request dropped for its bridge key (no trailing newline).
// It names the command and the sender and never holds a key: the function is not given the
// expected one, and of the received one only says that it was missing or wrong. Page-supplied
// text is cut short and control characters are escaped so it stays one line.
std::string describe_rejected_request(std::string_view command, const RequestOrigin& origin,
                                      KeyProblem problem);

struct CommandRequest {
  std::string_view command;
  std::string_view window_label;
  std::string_view webview_label;
  RequestOrigin origin;
};

struct AccessDecision {
  enum class Outcome {
    Admitted,  // `entries` holds the grant entries that admit the request
    Refused,   // `message` is "Command <name> not allowed by ACL"
    NotFound,  // `message` is "Command <name> not found": local, not an extension command
    Exempt,    // the channel-data fetch; not subject to the check
  };
  Outcome outcome = Outcome::Refused;
  std::vector<const GrantEntry*> entries;  // point into the PermissionData checked against
  std::string message;                     // the page's failure text, Refused/NotFound only
};

// Deny table first (origin only), then the allowed-command table (origin and labels).
AccessDecision check_access(const PermissionData& data, const CommandRequest& request);

// Scope values for commands that honour scopes; null when there are none.
const ScopeValues* global_scope(const PermissionData& data, std::string_view extension_key);
const ScopeValues* command_scope(const PermissionData& data, std::uint64_t scope_id);

}  // namespace ov
