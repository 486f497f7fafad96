/*
 * Implements the path area: string operations over "/"-separated paths, and a lookup that maps a
 * folder number to a host folder. run_path_command checks each command's arguments and then calls
 * into path_logic. Only resolve reads the current directory, and only resolve_directory asks the
 * host. Argument errors come from invalid_args and name the key and the command.
 */
#include "shell/core/bridge/path_commands.h"

#include <filesystem>
#include <system_error>

#include "shell/core/bridge/command_support.h"

namespace ov::path_logic {

namespace {

// Splits on "/" and drops empty pieces, so "//a//b/" gives {"a","b"}. Looping while start <= size
// also picks up the piece after the last slash. The views point into `path`, which must outlive
// them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Keeps one slash, so "/" stays the root while "a//" becomes "a".
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

// Example: "a/./b/../../c/" gives a . b .. .. c, and kept goes [a] → [a,b] → [a] → [] → [c]; the
// trailing slash makes it "c/". A path that cancels out completely, such as "a/../", gives "."
// without a slash.
std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (auto part : components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." cancels only a real name; after a kept ".." it stacks, so "../../x" keeps both.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);  // a relative path may climb above its start; "/.." is "/"
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) return ".";
  if (trailing && out != "/") out += '/';
  return out;
}

// Empty parts are skipped and the result is normalized, so {"a", "", "/b"} becomes "a//b" and then
// "a/b". A later absolute part does not restart the path.
std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

// Prepends the parts from last to first and stops once the result is absolute, so
// {"/a","b","/c","d"} yields "/c/d". With no absolute part, the current directory goes in front.
// The trailing slash is dropped, except on the root.
std::string resolve(const std::vector<std::string>& parts, std::string_view current_directory) {
  std::string resolved;
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(resolved); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
  }
  if (!is_absolute(resolved)) {
    resolved = resolved.empty() ? std::string(current_directory)
                                : std::string(current_directory) + "/" + resolved;
  }
  auto out = normalize(resolved);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Examples: "/a/b/" gives "/a"; "a" has no slash and gives "."; in "//x" the parent "/" folds to
// nothing, which is returned as "/".
std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = strip_trailing_slashes(path);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  auto parent = path.substr(0, slash);
  while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
  return parent.empty() ? "/" : std::string(parent);
}

std::string basename(std::string_view path, std::string_view suffix) {
  path = strip_trailing_slashes(path);
  if (path == "/") return "";
  auto slash = path.rfind('/');
  auto base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The suffix is removed only when it is shorter than the name, so ("x.txt", ".txt") gives "x"
  // but (".txt", ".txt") stays ".txt".
  if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) {
    base.remove_suffix(suffix.size());
  }
  return std::string(base);
}

std::string extname(std::string_view path) {
  auto base = basename(path);
  // The last dot of ".." is not at 0, so without this check ".." would yield "."; "a.tar.gz" gives
  // ".gz".
  if (base == "..") return "";
  auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";  // ".profile" has no extension
  return base.substr(dot);
}

}  // namespace ov::path_logic

namespace ov {

namespace {

using bridge_detail::invalid_args;
using path_logic::DirectoryNumber;

// A missing key, a value that is not an array, or any element that is not a string fails the
// request, naming the key and the command.
Expected<std::vector<std::string>> string_list(const nlohmann::json& args, std::string_view name,
                                               std::string_view command) {
  auto found = args.find(name);
  if (found == args.end())
    return invalid_args(name, command, "missing required key " + std::string(name));
  if (!found->is_array())
    return invalid_args(name, command, "invalid type: expected a list of strings");
  std::vector<std::string> parts;
  for (const auto& item : *found) {
    if (!item.is_string())
      return invalid_args(name, command, "invalid type: expected a list of strings");
    parts.push_back(item.get<std::string>());
  }
  return parts;
}

// Joins the host folder, then the identifier, then the fixed subfolder, then the caller's path.
// Example: AppLog with local data "/d" and identifier "app" gives "/d/app/logs".
CommandResult resolve_directory(const nlohmann::json& args, std::string_view identifier,
                                const ShellHost& host) {
  constexpr std::string_view command = "resolve_directory";
  auto number = bridge_detail::required_unsigned(args, "directory", command);
  if (!number) return number.error();
  auto sub_path = bridge_detail::optional_string(args, "path", command);
  if (!sub_path) return sub_path.error();

  // The App* folders are a user folder with the identifier below it.
  struct Place {
    BaseDirectory base;
    bool with_identifier;
    std::string_view below;
  };
  std::optional<Place> place;
  // A number outside the enumeration matches no case and leaves place empty, which is reported
  // below as an unknown folder.
  switch (static_cast<DirectoryNumber>(*number)) {
    case DirectoryNumber::Audio:
      place = Place{BaseDirectory::Audio, false, {}};
      break;
    case DirectoryNumber::Cache:
      place = Place{BaseDirectory::Cache, false, {}};
      break;
    case DirectoryNumber::Config:
      place = Place{BaseDirectory::Config, false, {}};
      break;
    case DirectoryNumber::Data:
      place = Place{BaseDirectory::Data, false, {}};
      break;
    case DirectoryNumber::LocalData:
      place = Place{BaseDirectory::LocalData, false, {}};
      break;
    case DirectoryNumber::Document:
      place = Place{BaseDirectory::Document, false, {}};
      break;
    case DirectoryNumber::Download:
      place = Place{BaseDirectory::Download, false, {}};
      break;
    case DirectoryNumber::Picture:
      place = Place{BaseDirectory::Picture, false, {}};
      break;
    case DirectoryNumber::Public:
      place = Place{BaseDirectory::Public, false, {}};
      break;
    case DirectoryNumber::Video:
      place = Place{BaseDirectory::Video, false, {}};
      break;
    case DirectoryNumber::Resource:
      place = Place{BaseDirectory::Resource, false, {}};
      break;
    case DirectoryNumber::Temp:
      place = Place{BaseDirectory::Temp, false, {}};
      break;
    case DirectoryNumber::AppConfig:
      place = Place{BaseDirectory::Config, true, {}};
      break;
    case DirectoryNumber::AppData:
      place = Place{BaseDirectory::Data, true, {}};
      break;
    case DirectoryNumber::AppLocalData:
      place = Place{BaseDirectory::LocalData, true, {}};
      break;
    case DirectoryNumber::AppCache:
      place = Place{BaseDirectory::Cache, true, {}};
      break;
    case DirectoryNumber::AppLog:
      place = Place{BaseDirectory::LocalData, true, "logs"};
      break;
    case DirectoryNumber::Desktop:
      place = Place{BaseDirectory::Desktop, false, {}};
      break;
    case DirectoryNumber::Executable:
      place = Place{BaseDirectory::Executable, false, {}};
      break;
    case DirectoryNumber::Font:
      place = Place{BaseDirectory::Font, false, {}};
      break;
    case DirectoryNumber::Home:
      place = Place{BaseDirectory::Home, false, {}};
      break;
    case DirectoryNumber::Runtime:
      place = Place{BaseDirectory::Runtime, false, {}};
      break;
    case DirectoryNumber::Template:
      place = Place{BaseDirectory::Template, false, {}};
      break;
  }
  if (!place)
    return invalid_args("directory", command, "unknown folder number " + std::to_string(*number));

  // The path names something inside the folder: no absolute path, no climbing out of it.
  if (*sub_path) {
    const auto& text = **sub_path;
    // The check runs on the normalized text: "a/../../b" normalizes to "../b" and is refused,
    // while "a/../b" becomes "b" and is accepted.
    bool climbs =
        path_logic::normalize(text) == ".." || path_logic::normalize(text).starts_with("../");
    if (path_logic::is_absolute(text) || climbs) {
      return invalid_args("path", command, "the path must be relative and stay inside the folder");
    }
  }
  auto base = host.base_directory(place->base);
  // A missing or empty host folder fails the command instead of yielding a path relative to the
  // current directory.
  if (!base || base->empty()) return Error{"the requested folder is not available on this system"};
  std::vector<std::string> parts{*base};
  if (place->with_identifier) parts.emplace_back(identifier);
  if (!place->below.empty()) parts.emplace_back(place->below);
  if (*sub_path) parts.push_back(**sub_path);
  auto joined = path_logic::join(parts);
  // A trailing slash from the caller's path survives normalize and is dropped here.
  if (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return nlohmann::json(joined);
}

}  // namespace

// Each command checks its arguments before doing any work, and the first failed check is the
// answer.
CommandResult run_path_command(std::string_view command, const nlohmann::json& args,
                               std::string_view app_identifier, const ShellHost& host) {
  using bridge_detail::required_string;
  if (command == "resolve_directory") return resolve_directory(args, app_identifier, host);
  if (command == "join" || command == "resolve") {
    auto parts = string_list(args, "paths", command);
    if (!parts) return parts.error();
    if (command == "join") return nlohmann::json(path_logic::join(*parts));
    std::error_code error;
    // Failing to read the current directory fails the command rather than resolving against an
    // empty base.
    auto current = std::filesystem::current_path(error);
    if (error) return Error{"cannot read the current folder: " + error.message()};
    return nlohmann::json(path_logic::resolve(*parts, current.string()));
  }
  if (command == "basename") {
    auto path = required_string(args, "path", command);
    if (!path) return path.error();
    auto suffix = bridge_detail::optional_string(args, "ext", command);
    if (!suffix) return suffix.error();
    // Without ext there is no suffix to strip.
    return nlohmann::json(path_logic::basename(*path, suffix->value_or("")));
  }
  if (command == "dirname" || command == "extname" || command == "is_absolute" ||
      command == "normalize") {
    auto path = required_string(args, "path", command);
    if (!path) return path.error();
    if (command == "dirname") return nlohmann::json(path_logic::dirname(*path));
    if (command == "extname") return nlohmann::json(path_logic::extname(*path));
    if (command == "is_absolute") return nlohmann::json(path_logic::is_absolute(*path));
    return nlohmann::json(path_logic::normalize(*path));
  }
  return Error{"Command plugin:path|" + std::string(command) + " not found"};
}

}  // namespace ov
