#pragma once

// Shared pieces of the bridge's command implementations (internal to the bridge).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/expected.h"

namespace ov::bridge_detail {

// "invalid args `NAME` for command `CMD`: REASON", the text pages get for bad arguments.
Error invalid_args(std::string_view arg, std::string_view command, std::string_view reason);

// Argument readers over the request's argument object.
Expected<std::string> required_string(const nlohmann::json& args, std::string_view name,
                                      std::string_view command);
Expected<std::optional<std::string>> optional_string(const nlohmann::json& args,
                                                     std::string_view name,
                                                     std::string_view command);
Expected<std::uint64_t> required_unsigned(const nlohmann::json& args, std::string_view name,
                                          std::string_view command);
Expected<double> required_number(const nlohmann::json& args, std::string_view name,
                                 std::string_view command);

// JSON text safe to put into a script (ASCII only; broken UTF-8 replaced, never a throw).
std::string script_json(const nlohmann::json& value);

}  // namespace ov::bridge_detail
