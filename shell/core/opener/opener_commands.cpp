#include "shell/core/opener/opener_commands.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace ov::opener {
namespace {

using nlohmann::json;

// ---- Arguments ----------------------------------------------------------------------------

// The shell's text for an argument the command cannot use.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

std::string invalid_type(const json& value, std::string_view expected) {
  return std::string("invalid type: ") + value.type_name() + ", expected " + std::string(expected);
}

const json* member(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

Expected<std::string> required_text(const json& args, std::string_view key,
                                    std::string_view command) {
  const json* value = member(args, key);
  if (value == nullptr) {
    return Error{invalid_args(key, command, "missing required key " + std::string(key))};
  }
  if (!value->is_string())
    return Error{invalid_args(key, command, invalid_type(*value, "a string"))};
  return value->get<std::string>();
}

// An optional argument: absent and null both mean "not given".
Expected<std::optional<std::string>> optional_text(const json& args, std::string_view key,
                                                   std::string_view command) {
  const json* value = member(args, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string())
    return Error{invalid_args(key, command, invalid_type(*value, "a string"))};
  return std::optional<std::string>{value->get<std::string>()};
}

// ---- Scope ---------------------------------------------------------------------------------

enum class TargetKind { url, path };

// The program requirement of a scope entry.
struct AnyProgram {};   // "app": true
struct NoProgram {};    // "app": false
struct DefaultOnly {};  // no "app": only requests that name no program
using ProgramRequirement = std::variant<DefaultOnly, AnyProgram, NoProgram, std::string>;

struct ScopeEntry {
  TargetKind kind;
  WildcardPattern pattern;
  ProgramRequirement program;

  bool applies_to(const std::optional<std::string>& with) const {
    if (std::holds_alternative<DefaultOnly>(program)) return !with.has_value();
    if (std::holds_alternative<AnyProgram>(program)) return true;
    if (std::holds_alternative<NoProgram>(program)) return false;
    return with.has_value() && *with == std::get<std::string>(program);
  }
};

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

// Scope values are compiled-in data, but the text must never throw on odd bytes.
std::string describe(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads `value` as an entry of the form keyed by `key` ("url" or "path"). Absent when the
// value does not have that form; an error when it has it but the pattern does not compile.
Expected<std::optional<ScopeEntry>> read_entry_form(const json& value, const char* key,
                                                    TargetKind kind) {
  auto pattern_it = value.find(key);
  if (pattern_it == value.end() || !pattern_it->is_string()) return std::optional<ScopeEntry>{};

  ProgramRequirement program = DefaultOnly{};
  if (auto app = value.find("app"); app != value.end() && !app->is_null()) {
    if (app->is_boolean()) {
      program =
          app->get<bool>() ? ProgramRequirement{AnyProgram{}} : ProgramRequirement{NoProgram{}};
    } else if (app->is_string()) {
      program = app->get<std::string>();
    } else {
      return std::optional<ScopeEntry>{};
    }
  }

  auto pattern = WildcardPattern::compile(pattern_it->get<std::string>());
  if (!pattern) return pattern.error();
  return std::optional<ScopeEntry>{ScopeEntry{kind, std::move(*pattern), std::move(program)}};
}

// A value is a URL entry or a path entry, tried in that order; anything else makes the whole
// scope unreadable. Extra members are ignored.
Expected<ScopeEntry> read_entry(const json& value) {
  const std::string unreadable = "error deserializing scope: " + describe(value);
  if (value.is_object()) {
    for (auto [key, kind] :
         {std::pair{"url", TargetKind::url}, std::pair{"path", TargetKind::path}}) {
      auto entry = read_entry_form(value, key, kind);
      if (!entry) return Error{unreadable + ": " + entry.error().message};
      if (*entry) return std::move(**entry);
    }
  }
  return Error{unreadable +
               " is neither a URL entry {\"url\": pattern, \"app\"?: boolean or text}"
               " nor a path entry {\"path\": pattern, \"app\"?: boolean or text}"};
}

Expected<bool> add_entries(const std::vector<json>& values, std::vector<ScopeEntry>& out) {
  for (const json& value : values) {
    auto entry = read_entry(value);
    if (!entry) return entry.error();
    out.push_back(std::move(*entry));
  }
  return true;
}

// The scope of the command scopes named by the admitting entries plus the extension's global
// scope.
Expected<Scope> collect_scope(const CommandContext& context) {
  std::vector<const ScopeValues*> sources;
  for (const GrantEntry* entry : context.admitting_entries) {
    if (entry != nullptr && entry->scope_id) {
      sources.push_back(command_scope(context.permissions, *entry->scope_id));
    }
  }
  sources.push_back(global_scope(context.permissions, "opener"));

  Scope scope;
  for (const ScopeValues* values : sources) {
    if (values == nullptr) continue;
    if (auto added = add_entries(values->allow, scope.allow); !added) return added.error();
    if (auto added = add_entries(values->deny, scope.deny); !added) return added.error();
  }
  return scope;
}

bool any_matches(const std::vector<ScopeEntry>& entries, TargetKind kind, const std::string& target,
                 const std::optional<std::string>& with, WildcardOptions options) {
  for (const ScopeEntry& entry : entries) {
    if (entry.kind == kind && entry.applies_to(with) && entry.pattern.matches(target, options)) {
      return true;
    }
  }
  return false;
}

// The way the shell's "open" commands share: read the target, check it against the scope
// (deny first), open it.
CommandAnswer open_checked(const json& args, const CommandContext& context, TargetKind kind) {
  const bool is_url = kind == TargetKind::url;
  const std::string_view command = is_url ? "open_url" : "open_path";
  const std::string_view key = is_url ? "url" : "path";

  auto target = required_text(args, key, command);
  if (!target) return {target.error().message};
  auto with = optional_text(args, "with", command);
  if (!with) return {with.error().message};

  auto scope = collect_scope(context);
  if (!scope) return {scope.error().message};

  // URLs: "*" runs over "/" and a leading "." is an ordinary character. Paths: "*" stays
  // within one path component, so "/home/me/*" cannot reach "/home/me/a/../../../etc"; whether
  // a leading "." must be literal is the extension's setting.
  WildcardOptions options;
  if (!is_url) {
    options.require_literal_separator = true;
    options.require_literal_leading_dot =
        context.config.require_literal_leading_dot.value_or(false);
  }

  const bool admitted = !any_matches(scope->deny, kind, *target, *with, options) &&
                        any_matches(scope->allow, kind, *target, *with, options);
  if (!admitted) {
    std::string refusal = std::string("Not allowed to open ") + std::string(key) + " " + *target;
    if (*with) refusal += " with " + **with;
    return {std::move(refusal)};
  }

  // The scope saw the program as received; an in-app browser means the default handler here.
  std::optional<std::string> program = std::move(*with);
  if (program == "inAppBrowser") program.reset();

  if (auto error = context.os.open_target(*target, program)) return {std::move(*error)};
  return {};
}

// ---- Reveal --------------------------------------------------------------------------------

// Page texts are UTF-8; a path built from a narrow string would be read in the system's code page
// on Windows.
std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Makes `text` absolute against the current directory the way the Windows shell does it:
// "." and ".." are folded by name, symbolic links are left alone, a trailing separator dropped.
Expected<std::filesystem::path> make_absolute(const std::string& text) {
  if (text.empty()) return Error{"cannot make an empty path absolute"};
  // Kept word for word on every platform: the texts are part of what pages see.
  if (text.find('\0') != std::string::npos) {
    return Error{"strings passed to WinAPI cannot contain NULs"};
  }
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(path_from_utf8(text), ec);
  if (ec) return Error{ec.message()};
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

struct FolderGroup {
  std::string folder;
  std::vector<std::string> items;
};

}  // namespace

Expected<OpenerConfig> read_opener_config(const json& extension_config) {
  OpenerConfig config;
  if (extension_config.is_null()) return config;
  if (!extension_config.is_object()) {
    return Error{"the opener's configuration is " + std::string(extension_config.type_name()) +
                 ", expected an object"};
  }
  if (const json* dot = member(extension_config, "requireLiteralLeadingDot");
      dot != nullptr && !dot->is_null()) {
    if (!dot->is_boolean()) {
      return Error{"the opener's requireLiteralLeadingDot is " + std::string(dot->type_name()) +
                   ", expected a boolean"};
    }
    config.require_literal_leading_dot = dot->get<bool>();
  }
  return config;
}

CommandAnswer open_url(const json& args, const CommandContext& context) {
  return open_checked(args, context, TargetKind::url);
}

CommandAnswer open_path(const json& args, const CommandContext& context) {
  return open_checked(args, context, TargetKind::path);
}

CommandAnswer reveal_item_in_dir(const json& args, const CommandContext& context) {
  constexpr std::string_view command = "reveal_item_in_dir";
  const json* paths = member(args, "paths");
  if (paths == nullptr) return {invalid_args("paths", command, "missing required key paths")};
  if (!paths->is_array()) {
    return {invalid_args("paths", command, invalid_type(*paths, "a list of strings"))};
  }
  for (const json& path : *paths) {
    if (!path.is_string()) return {invalid_args("paths", command, invalid_type(path, "a string"))};
  }

  // Every path is checked before anything is shown: one bad path and nothing opens.
  std::vector<std::filesystem::path> absolute_paths;
  for (const json& text : *paths) {
    auto path = make_absolute(text.get<std::string>());
    if (!path) return {path.error().message};
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec)) return {"path doesn't exist"};
    absolute_paths.push_back(std::move(*path));
  }

  // One file-manager call per folder, in the order the folders first appear.
  std::vector<FolderGroup> groups;
  for (const std::filesystem::path& path : absolute_paths) {
    if (!path.has_relative_path()) return {"Path doesn't have a parent: " + utf8_from_path(path)};
    std::string folder = utf8_from_path(path.parent_path());
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const FolderGroup& g) { return g.folder == folder; });
    if (group == groups.end()) {
      groups.push_back({std::move(folder), {}});
      group = std::prev(groups.end());
    }
    group->items.push_back(utf8_from_path(path));
  }

  for (const FolderGroup& group : groups) {
    RevealResult result = context.os.reveal(group.folder, group.items);
    if (result.unconvertible_path) {
      return {"Failed to convert path '" + *result.unconvertible_path + "' to ITEMIDLIST"};
    }
    // A file manager that could not show the folder is not the page's concern.
  }
  return {};
}

std::optional<CommandAnswer> dispatch_opener_command(std::string_view name, const json& args,
                                                     const CommandContext& context) {
  if (name == "open_url") return open_url(args, context);
  if (name == "open_path") return open_path(args, context);
  if (name == "reveal_item_in_dir") return reveal_item_in_dir(args, context);
  return std::nullopt;
}

}  // namespace ov::opener
