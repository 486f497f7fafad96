#pragma once

// The wire form of the page-to-host command bridge, shared by the page-start scripts and the
// host. Each request is an HTTP POST to the bridge endpoint whose path is the percent-encoded
// command name and whose body is the JSON argument object; the headers below carry the
// callback numbers and the bridge key. The answer is 200 with a JSON value (the promise
// resolves) or another status with a text body (the promise rejects with that text).
//
// When the endpoint cannot be reached, the page posts one JSON message on the engine's message
// channel instead: {"cmd", "callback", "error", "payload", "key"}. Its answer comes back as
// script the host runs in the page: <bridge object>.__runCallback(id, value).

#include <cstddef>
#include <string_view>

namespace ov::wire {

inline constexpr std::string_view kCallbackHeader = "Ov-Callback";
inline constexpr std::string_view kErrorHeader = "Ov-Error";
inline constexpr std::string_view kBridgeKeyHeader = "Ov-Bridge-Key";

// Names the page-start scripts give to page-visible objects.
inline constexpr std::string_view kBridgeObject = "__ovBridge";
inline constexpr std::string_view kShellMarker = "__ovShell";
inline constexpr std::string_view kDragRegionAttribute = "data-ov-drag-region";

// Bodies beyond this are refused unread by the host: no command takes that much.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{16} * 1024 * 1024;

}  // namespace ov::wire
