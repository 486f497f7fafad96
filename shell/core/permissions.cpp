/*
 * Turns capabilities and permission manifests into lookup tables, then answers each bridge request
 * from them. Resolution walks each capability's permission references depth first through
 * permission sets. For each permission reached, it adds one grant or denial entry per capability
 * origin under each of its bridge command names, carrying the capability's compiled window and web
 * view patterns. Scope values go either to a per-extension global table or to a numbered command
 * scope. The check reads the denial table by origin only, then the allowance table by origin and
 * labels, and returns pointers into the resolved data.
 */
#include "shell/core/permissions.h"

#include <algorithm>
#include <set>
#include <utility>

#include "shell/core/url.h"

namespace ov {

namespace {

constexpr std::string_view kCorePrefix = "core:";
// Every extension command name starts with this, and check_access puts every such name under the
// check.
constexpr std::string_view kCommandPrefix = "plugin:";

// ---- Resolution ---------------------------------------------------------------------------

struct ParsedReference {
  std::string extension_key;
  std::string identifier;
};

// "core:window:default" -> {"core:window", "default"}; the identifier never holds a ":", the
// extension key may. A bare identifier names an entry of `current_key`'s manifest.
ParsedReference parse_reference(std::string_view reference, std::string_view current_key) {
  const auto colon = reference.rfind(':');
  // Only set members reach this with a nonempty current_key; apply rejects colon-free references
  // before expanding.
  if (colon == std::string_view::npos) return {std::string(current_key), std::string(reference)};
  return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

// One Resolver serves all capabilities of a resolution: reached_ is reset per capability, while
// scoped_globally_ and next_scope_id_ carry across them, so scope ids are unique within the
// result.
class Resolver {
 public:
  explicit Resolver(const PermissionManifests& manifests) : manifests_(manifests) {}

  Expected<bool> apply(const Capability& capability, PermissionData& out) {
    auto shape = entry_shape(capability);
    if (!shape) return shape.error();
    // shape_ points at the local `shape` and is valid only until apply returns; every add_entries
    // call happens inside this call, through expand.
    shape_ = &*shape;
    // Because this is reset, a permission reached by two capabilities gets entries for each, with
    // each one's origins and labels.
    reached_.clear();
    for (const auto& reference : capability.permissions) {
      // A colon-free top-level reference is rejected here rather than resolved against the empty
      // key passed to expand.
      if (reference.find(':') == std::string::npos) {
        return Error{"capability \"" + capability.identifier + "\": permission reference \"" +
                     reference + "\" names no extension"};
      }
      if (auto done = expand(reference, "", out); !done) return done;
    }
    return true;
  }

 private:
  // The origins, window and web view patterns every entry of a capability carries, compiled
  // once. A remote capability yields one origin per URL pattern.
  struct EntryShape {
    std::vector<GrantOrigin> origins;
    std::vector<WildcardPattern> windows;
    std::vector<WildcardPattern> webviews;
  };

  Expected<EntryShape> entry_shape(const Capability& capability) {
    EntryShape shape;
    const auto compile_all = [&](const std::vector<std::string>& patterns, std::string_view what,
                                 std::vector<WildcardPattern>& into) -> std::optional<Error> {
      for (const auto& text : patterns) {
        auto pattern = WildcardPattern::compile(text);
        if (!pattern) {
          return Error{"capability \"" + capability.identifier + "\": invalid " +
                       std::string(what) + " pattern \"" + text + "\": " + pattern.error().message};
        }
        into.push_back(std::move(*pattern));
      }
      return std::nullopt;
    };
    if (auto error = compile_all(capability.windows, "window", shape.windows)) return *error;
    if (auto error = compile_all(capability.webviews, "web view", shape.webviews)) return *error;
    // A local capability yields exactly one origin; a remote one yields one per URL pattern, and
    // each origin becomes a separate entry per command.
    if (capability.origin.kind == OriginKind::Local) {
      shape.origins.emplace_back(LocalGrantOrigin{});
    } else {
      // With no URL patterns a remote capability would yield no origins and so add no entries at
      // all.
      if (capability.origin.remote_urls.empty()) {
        return Error{"capability \"" + capability.identifier +
                     "\": remote origin without any URL pattern"};
      }
      std::vector<WildcardPattern> urls;
      if (auto error = compile_all(capability.origin.remote_urls, "URL", urls)) return *error;
      for (auto& url : urls) shape.origins.emplace_back(RemoteGrantOrigin{std::move(url)});
    }
    return shape;
  }

  // Expands one reference depth first. `chain_` holds the sets being expanded, to report cycles.
  Expected<bool> expand(std::string_view reference, std::string_view current_key,
                        PermissionData& out) {
    const auto [key, identifier] = parse_reference(reference, current_key);
    const auto manifest = manifests_.find(key);
    if (manifest == manifests_.end()) {
      return Error{"unknown permission reference \"" + std::string(reference) +
                   "\": no extension \"" + key + "\""};
    }
    // The canonical name serves both cycle detection and reached_, so "allow-x" inside a set and
    // "opener:allow-x" at top level count as one permission.
    const std::string full = key + ":" + identifier;

    const PermissionSet* set = nullptr;
    // Without a default_set, "default" falls through to the named sets and then the permissions
    // like any other identifier.
    if (identifier == "default" && manifest->second.default_set) {
      set = &*manifest->second.default_set;
    } else if (auto found = manifest->second.sets.find(identifier);
               found != manifest->second.sets.end()) {
      set = &found->second;
    }
    // Sets are looked up first, so a set and a permission with the same identifier resolve to the
    // set.
    if (set == nullptr) {
      const auto permission = manifest->second.permissions.find(identifier);
      if (permission == manifest->second.permissions.end()) {
        return Error{"unknown permission reference \"" + std::string(reference) + "\" in \"" + key +
                     "\""};
      }
      // Reaching a permission twice (through two sets) must not add its entries twice.
      if (reached_.insert(full).second) apply_permission(key, permission->second, out);
      return true;
    }

    // chain_ holds only the sets on the current path: a set reached twice through siblings is
    // expanded twice (reached_ keeps its permissions from doubling), while a set reaching itself
    // fails, e.g. a -> b -> a gives "permission set cycle: k:a -> k:b -> k:a".
    if (std::find(chain_.begin(), chain_.end(), full) != chain_.end()) {
      std::string path;
      for (const auto& step : chain_) path += step + " -> ";
      return Error{"permission set cycle: " + path + full};
    }
    chain_.push_back(full);
    // Members resolve against this set's key, so a bare member names an entry of the same
    // manifest.
    for (const auto& member : set->permissions) {
      if (auto done = expand(member, key, out); !done) return done;
    }
    chain_.pop_back();
    return true;
  }

  // A permission with commands gets its own scope id, so its scope values apply only to the
  // entries it adds; one without commands adds no entries and contributes only to the extension's
  // global scope.
  void apply_permission(const std::string& key, const Permission& permission, PermissionData& out) {
    const bool has_commands =
        !permission.commands_allowed.empty() || !permission.commands_denied.empty();
    const bool has_scope = permission.scope_allow || permission.scope_deny;

    if (!has_commands) {
      // Scope values of a permission without commands apply to the whole extension. They do
      // not depend on the capability, so each permission contributes them once.
      if (has_scope && scoped_globally_.insert(key + ":" + permission.identifier).second) {
        auto& scope = out.global_scopes[key];
        append_scope(permission, scope);
      }
      return;
    }

    std::optional<std::uint64_t> scope_id;
    if (has_scope) {
      // Ids start at 1 and increase across capabilities; a permission reached by two capabilities
      // gets two ids holding the same values.
      scope_id = next_scope_id_++;
      append_scope(permission, out.command_scopes[*scope_id]);
    }
    for (const auto& command : permission.commands_allowed) {
      // Denied entries carry the scope id too, though check_access reads only their origin.
      add_entries(out.allowed_commands[bridge_command_name(key, command)], scope_id);
    }
    for (const auto& command : permission.commands_denied) {
      add_entries(out.denied_commands[bridge_command_name(key, command)], scope_id);
    }
  }

  // Appending lets several permissions of one extension accumulate in one global scope.
  static void append_scope(const Permission& permission, ScopeValues& scope) {
    if (permission.scope_allow) {
      scope.allow.insert(scope.allow.end(), permission.scope_allow->begin(),
                         permission.scope_allow->end());
    }
    if (permission.scope_deny) {
      scope.deny.insert(scope.deny.end(), permission.scope_deny->begin(),
                        permission.scope_deny->end());
    }
  }

  // Each entry copies the capability's label patterns; e.g. two remote URL patterns and three
  // allowed commands give six entries.
  void add_entries(std::vector<GrantEntry>& entries, std::optional<std::uint64_t> scope_id) {
    for (const auto& origin : shape_->origins) {
      entries.push_back(GrantEntry{origin, shape_->windows, shape_->webviews, scope_id});
    }
  }

  const PermissionManifests& manifests_;
  const EntryShape* shape_ = nullptr;
  std::set<std::string> reached_;          // per capability
  std::set<std::string> scoped_globally_;  // across capabilities
  std::vector<std::string> chain_;
  std::uint64_t next_scope_id_ = 1;
};

// ---- The check ----------------------------------------------------------------------------

char ascii_lower(char c) {
  // Only ASCII letters fold; other bytes, including UTF-8, compare exactly.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// A local grant fits any local page whatever its URL; a remote grant needs a remote request whose
// URL matches, so a local page never fits a remote grant.
bool origin_fits(const GrantOrigin& origin, const RequestOrigin& request) {
  if (std::holds_alternative<LocalGrantOrigin>(origin)) return request.kind == OriginKind::Local;
  return request.kind == OriginKind::Remote &&
         std::get<RemoteGrantOrigin>(origin).url.matches(request.url);
}

// An empty pattern list matches nothing.
bool any_matches(const std::vector<WildcardPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const WildcardPattern& pattern) { return pattern.matches(label); });
}

// Page-supplied text made safe for one log line: bounded, control characters escaped.
std::string one_line(std::string_view text) {
  // The limit counts input bytes: each escaped byte becomes four characters (a tab becomes \x09),
  // so the output can exceed 200.
  constexpr std::size_t kLimit = 200;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kLimit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > kLimit) out += "...";
  return out;
}

}  // namespace

// Only a leading "core:" is removed: ("core:window", "title") gives "plugin:window|title",
// ("opener", "open_url") gives "plugin:opener|open_url", and a key of just "core" stays "core".
std::string bridge_command_name(std::string_view extension_key, std::string_view command) {
  std::string_view area = extension_key;
  if (area.starts_with(kCorePrefix)) area.remove_prefix(kCorePrefix.size());
  std::string name(kCommandPrefix);
  name += area;
  name += '|';
  name += command;
  return name;
}

Expected<PermissionData> resolve_permissions(PermissionManifests manifests,
                                             std::span<const Capability> capabilities) {
  PermissionData data;
  {
    Resolver resolver(manifests);
    for (const auto& capability : capabilities) {
      if (auto applied = resolver.apply(capability, data); !applied) return applied.error();
    }
  }
  data.manifests = std::move(manifests);
  return data;
}

RequestOrigin classify_origin(std::string_view page_url,
                              std::span<const std::string_view> local_schemes) {
  auto url = Url::parse(page_url);
  if (!url) return {OriginKind::Remote, std::string(page_url)};
  std::string scheme = url->protocol();
  // A trailing colon on the protocol is dropped before comparing with the colon-free local
  // schemes.
  if (!scheme.empty() && scheme.back() == ':') scheme.pop_back();
  const bool local =
      std::any_of(local_schemes.begin(), local_schemes.end(),
                  [&](std::string_view own) { return equal_ignoring_ascii_case(scheme, own); });
  // A parsed URL is stored serialised, so remote URL patterns match the normalised form rather
  // than the page's text.
  return {local ? OriginKind::Local : OriginKind::Remote, url->href()};
}

bool bridge_key_matches(std::string_view expected, std::string_view received) {
  // Every byte of the expected key is compared whatever the received text holds, so the time
  // taken says nothing about how much of a guess was right.
  unsigned difference = expected.size() == received.size() ? 0u : 1u;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The received key is read by index modulo its length, so every expected byte is compared
    // without reading past a shorter key; a length mismatch has already set difference, so the
    // wrap-around cannot make unequal keys match.
    const unsigned char theirs =
        received.empty() ? 0 : static_cast<unsigned char>(received[i % received.size()]);
    difference |= static_cast<unsigned char>(expected[i]) ^ theirs;
  }
  // An empty expected key fails even against an empty received one, so an unset key admits
  // nothing.
  return !expected.empty() && difference == 0;
}

std::string describe_rejected_request(std::string_view command, const RequestOrigin& origin,
                                      KeyProblem problem) {
  // Both the command and the URL come from the page, so both go through one_line.
  std::string line = "bridge: dropped request for command \"" + one_line(command) + "\" from ";
  line += origin.kind == OriginKind::Local ? "local page " : "remote page ";
  line += "\"" + one_line(origin.url) + "\": ";
  line += problem == KeyProblem::Missing ? "bridge key missing" : "bridge key wrong";
  return line;
}

AccessDecision check_access(const PermissionData& data, const CommandRequest& request) {
  using Outcome = AccessDecision::Outcome;
  // Exempt before any table lookup, for local and remote pages alike.
  if (request.command == kChannelFetchCommand) return {Outcome::Exempt, {}, {}};

  // A local page's non-plugin command, such as "foo", is answered NotFound without the tables; a
  // remote page's "foo" goes through them and is Refused unless granted.
  const bool under_check =
      request.command.starts_with(kCommandPrefix) || request.origin.kind == OriginKind::Remote;
  if (!under_check) {
    return {Outcome::NotFound, {}, "Command " + std::string(request.command) + " not found"};
  }
  const auto refused = [&] {
    return AccessDecision{
        Outcome::Refused, {}, "Command " + std::string(request.command) + " not allowed by ACL"};
  };

  if (auto denied = data.denied_commands.find(request.command);
      denied != data.denied_commands.end()) {
    // A denial applies by origin alone, ignoring labels, and outranks every grant.
    const bool applies = std::any_of(
        denied->second.begin(), denied->second.end(),
        [&](const GrantEntry& entry) { return origin_fits(entry.origin, request.origin); });
    if (applies) return refused();
  }

  const auto allowed = data.allowed_commands.find(request.command);
  if (allowed == data.allowed_commands.end()) return refused();
  AccessDecision decision{Outcome::Admitted, {}, {}};
  // An entry fits when its origin fits and either label matches; all fitting entries are kept so
  // the command can read each one's scope id.
  for (const auto& entry : allowed->second) {
    if (origin_fits(entry.origin, request.origin) &&
        (any_matches(entry.webviews, request.webview_label) ||
         any_matches(entry.windows, request.window_label))) {
      decision.entries.push_back(&entry);
    }
  }
  // A command granted only to other origins or labels is refused with the same message as one
  // never granted.
  if (decision.entries.empty()) return refused();
  return decision;
}

// The returned pointers point into `data` and are valid as long as it is.
const ScopeValues* global_scope(const PermissionData& data, std::string_view extension_key) {
  const auto found = data.global_scopes.find(extension_key);
  return found == data.global_scopes.end() ? nullptr : &found->second;
}

const ScopeValues* command_scope(const PermissionData& data, std::uint64_t scope_id) {
  const auto found = data.command_scopes.find(scope_id);
  return found == data.command_scopes.end() ? nullptr : &found->second;
}

}  // namespace ov
