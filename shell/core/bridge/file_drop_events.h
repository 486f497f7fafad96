#pragma once

// Files dragged onto a web view from other programs are taken away from the engine and reported
// to pages as events of the shell's event system instead. Only drags that carry a list of files
// are reported; everything else dragged in from outside is refused and reported to nobody.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/bridge/shell_host.h"

namespace ov {

enum class FileDropPhase { enter, over, drop, leave };

struct FileDropEvent {
  FileDropPhase phase = FileDropPhase::enter;
  std::vector<std::string> paths;  // enter and drop only
  PhysicalPosition position;       // in the window's client area; not for leave
};

// "ov://drag-enter", "ov://drag-over", "ov://drag-drop", "ov://drag-leave".
std::string_view file_drop_event_name(FileDropPhase phase);

// enter and drop: {"paths": [...], "position": {"x", "y"}}; over: {"position": ...};
// leave: null.
nlohmann::json file_drop_payload(const FileDropEvent& event);

}  // namespace ov
