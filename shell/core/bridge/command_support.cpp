/*
 * Reads typed arguments out of a command's JSON argument object and builds the error text pages
 * see when one is wrong. Each reader first goes through member, which treats a non-object argument
 * value, an absent key and a JSON null alike as missing. It then checks the JSON type before
 * converting, so get never sees a value of the wrong kind. script_json serialises values for
 * embedding in the scripts sent back to pages.
 */
#include "shell/core/bridge/command_support.h"

namespace ov::bridge_detail {

Error invalid_args(std::string_view arg, std::string_view command, std::string_view reason) {
  return Error{"invalid args `" + std::string(arg) + "` for command `" + std::string(command) +
               "`: " + std::string(reason)};
}

namespace {

// A key holding null counts as absent, so optional_string yields an empty optional for {"label":
// null} and the required readers report the key as missing.
const nlohmann::json* member(const nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  auto found = args.find(name);
  if (found == args.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string missing(std::string_view name) {
  return "missing required key " + std::string(name);
}

}  // namespace

Expected<std::string> required_string(const nlohmann::json& args, std::string_view name,
                                      std::string_view command) {
  const auto* value = member(args, name);
  if (!value) return invalid_args(name, command, missing(name));
  if (!value->is_string()) return invalid_args(name, command, "invalid type: expected a string");
  return value->get<std::string>();
}

Expected<std::optional<std::string>> optional_string(const nlohmann::json& args,
                                                     std::string_view name,
                                                     std::string_view command) {
  const auto* value = member(args, name);
  if (!value) return std::optional<std::string>{};
  if (!value->is_string()) return invalid_args(name, command, "invalid type: expected a string");
  return std::optional<std::string>{value->get<std::string>()};
}

Expected<std::uint64_t> required_unsigned(const nlohmann::json& args, std::string_view name,
                                          std::string_view command) {
  const auto* value = member(args, name);
  if (!value) return invalid_args(name, command, missing(name));
  // Only integers the parser stored as unsigned pass, so a negative number or a float such as 3.0
  // gets the type error.
  if (!value->is_number_unsigned()) {
    return invalid_args(name, command, "invalid type: expected an unsigned integer");
  }
  return value->get<std::uint64_t>();
}

Expected<double> required_number(const nlohmann::json& args, std::string_view name,
                                 std::string_view command) {
  const auto* value = member(args, name);
  if (!value) return invalid_args(name, command, missing(name));
  // Any JSON number passes, integers included; get<double> converts them, so very large 64-bit
  // integers can lose precision.
  if (!value->is_number()) return invalid_args(name, command, "invalid type: expected a number");
  return value->get<double>();
}

std::string script_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace ov::bridge_detail
