#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/asset_table.h"

namespace ov {

// What the shell sends back for one request to the local content origin.
struct LocalAnswer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  // Value of the first header named `name` (ASCII case-insensitive), or nothing.
  const std::string* header(std::string_view name) const;
};

// Answers a request a web view made to the local content origin from the asset table.
// `request_url` is the full URL asked for, `local_origin` the origin the shell serves the table
// under (e.g. "scheme://host", a trailing "/" is ignored), `creation_url` the URL the requesting
// web view was created with; its origin goes into "Access-Control-Allow-Origin".
// Every path resolves to some file: failing all candidates it falls back to "index.html"; only a
// table without a usable "/index.html" can give the 500 answer.
LocalAnswer answer_local_request(const AssetTable& table, std::string_view request_url,
                                 std::string_view local_origin, std::string_view creation_url);

}  // namespace ov
