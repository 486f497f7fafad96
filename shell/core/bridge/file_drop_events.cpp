/*
 * Turns a file-drop phase into the shell event name and the payload that pages receive.
 */
#include "shell/core/bridge/file_drop_events.h"

namespace ov {

std::string_view file_drop_event_name(FileDropPhase phase) {
  switch (phase) {
    case FileDropPhase::enter:
      return "ov://drag-enter";
    case FileDropPhase::over:
      return "ov://drag-over";
    case FileDropPhase::drop:
      return "ov://drag-drop";
    case FileDropPhase::leave:
      return "ov://drag-leave";
  }
  // Reached only for a value outside the enumeration, which is then reported as a leave.
  return "ov://drag-leave";
}

nlohmann::json file_drop_payload(const FileDropEvent& event) {
  if (event.phase == FileDropPhase::leave) return nullptr;
  nlohmann::json payload = nlohmann::json::object();
  // Over events carry only the position, so the paths are left out for them.
  if (event.phase != FileDropPhase::over) payload["paths"] = event.paths;
  payload["position"] = {{"x", event.position.x}, {"y", event.position.y}};
  return payload;
}

}  // namespace ov
