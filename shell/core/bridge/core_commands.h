#pragma once

// The shell's own command areas (app, event, path, webview, window, resources; menu, tray and
// image answer that the shell has none). Internal to the bridge.

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/bridge/extension.h"
#include "shell/core/bridge/shell_host.h"

namespace ov::bridge_detail {

// Which pages an event reaches or a listener hears: everything, an application-level event, or
// whatever carries a label (of a window, a web view, or either).
struct EventTarget {
  std::string kind = "Any";  // Any, AnyLabel, App, Window, Webview, WebviewWindow
  std::string label;

  static Expected<EventTarget> from_json(const nlohmann::json& value, std::string_view command);
  bool reaches(const EventTarget& listener) const;
};

// Where to deliver one event: the listener's handler callback in its web view.
struct EventDelivery {
  std::string webview;
  std::uint64_t handler = 0;
  std::uint64_t event_id = 0;
};

// The listeners pages registered through plugin:event|listen. Any thread.
class EventRegistry {
 public:
  std::uint64_t add(std::string event, EventTarget target, std::uint64_t handler,
                    std::string webview);
  void remove(std::string_view event, std::uint64_t event_id, std::string_view webview);
  // Listeners of `event` that `target` reaches (every listener when absent).
  std::vector<EventDelivery> deliveries(std::string_view event, const EventTarget* target) const;

 private:
  struct Listener {
    std::string event;
    EventTarget target;
    std::uint64_t handler;
    std::string webview;
    std::uint64_t id;
  };
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// The script that hands `value` to the page callback `id` of the bridge object.
std::string callback_script(std::uint64_t id, const nlohmann::json& value);

// The script that delivers one event to its listener.
std::string event_script(const EventDelivery& delivery, std::string_view event,
                         const nlohmann::json& payload);

using Respond = std::function<void(CommandResult)>;
// Runs a function on the UI thread with the host, while the bridge still exists.
using OnUi = std::function<void(std::function<void(ShellHost&)>)>;

struct CoreEnvironment {
  const AppContext& context;
  ShellHost& host;  // any-thread members only; the rest through on_ui
  EventRegistry& events;
  OnUi on_ui;
};

bool is_core_area(std::string_view area);

// Runs "plugin:<area>|<command>" of a core area, answering through `respond` exactly once
// (unless the shell shuts down first). Called on a worker thread.
void run_core_command(std::string_view area, std::string_view command, const nlohmann::json& args,
                      const SenderLabels& sender, CoreEnvironment& env, Respond respond);

}  // namespace ov::bridge_detail
