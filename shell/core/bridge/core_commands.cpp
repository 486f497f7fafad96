/*
 * Implements the bridge's built-in command areas and the event listener registry behind them.
 * run_core_command dispatches by area. Window and webview commands take an optional label that
 * defaults to the sender's own window or web view, and run on the UI thread through env.on_ui.
 * App, path and resources commands answer at once, and menu, tray and image commands always fail.
 * Event commands keep listeners in EventRegistry, which a mutex guards, and emitting turns each
 * matching listener into a callback script that is evaluated in that listener's web view on the UI
 * thread.
 */
#include "shell/core/bridge/core_commands.h"

#include <algorithm>
#include <array>
#include <utility>

#include "shell/core/bridge/command_support.h"
#include "shell/core/bridge/path_commands.h"
#include "shell/core/bridge/wire.h"

namespace ov::bridge_detail {

namespace {

using nlohmann::json;

// Target kinds that carry a label: from_json requires a text label for these, while Any and App
// take none.
constexpr std::array kLabelledKinds{std::string_view{"AnyLabel"}, std::string_view{"Window"},
                                    std::string_view{"Webview"}, std::string_view{"WebviewWindow"}};

Error not_provided(std::string_view area, std::string_view command) {
  return Error{"Command plugin:" + std::string(area) + "|" + std::string(command) +
               " is not provided by this shell"};
}

// Event names travel into scripts and listener tables; keep them to a plain alphabet.
bool valid_event_name(std::string_view name) {
  // Empty names are refused, and any byte outside the listed ASCII set makes the name invalid,
  // including spaces, quotes and every byte of non-ASCII UTF-8.
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

Expected<std::string> event_name(const json& args, std::string_view command) {
  auto name = required_string(args, "event", command);
  if (!name) return name;
  if (!valid_event_name(*name)) {
    return invalid_args(
        "event", command,
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return name;
}

json position_json(const PhysicalPosition& p) {
  return json{{"x", p.x}, {"y", p.y}};
}
json size_json(const PhysicalSize& s) {
  return json{{"width", s.width}, {"height", s.height}};
}

// Shape of a monitor in answers; a monitor without a name gives null for name.
json monitor_json(const MonitorFacts& m) {
  return json{
      {"name", m.name ? json(*m.name) : json(nullptr)},
      {"position", position_json(m.position)},
      {"size", size_json(m.size)},
      {"workArea",
       {{"position", position_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}}},
      {"scaleFactor", m.scale_factor}};
}

// Half-open test: the left and top edges belong to the monitor, the right and bottom ones do not.
// With a monitor at x 0 and width 1920, x 1919.5 is inside and x 1920 is not. The position is
// widened to double before the size is added.
bool contains(const MonitorFacts& m, double x, double y) {
  return x >= m.position.x && y >= m.position.y &&
         x < static_cast<double>(m.position.x) + m.size.width &&
         y < static_cast<double>(m.position.y) + m.size.height;
}

// Commands that need no particular window (window list, monitors, cursor) are answered first. The
// rest look the window up by label and fail with "window not found" when no window has it.
CommandResult window_answer(ShellHost& host, std::string_view command, const std::string& label,
                            const json& args) {
  if (command == "get_all_windows") {
    json labels = json::array();
    for (const auto& window : host.windows()) labels.push_back(window.label);
    return labels;
  }
  if (command == "available_monitors") {
    json monitors = json::array();
    for (const auto& monitor : host.monitors()) monitors.push_back(monitor_json(monitor));
    return monitors;
  }
  if (command == "primary_monitor") {
    for (const auto& monitor : host.monitors()) {
      if (monitor.primary) return monitor_json(monitor);
    }
    // Null when no monitor is flagged primary; with several flagged, the first in host order is
    // returned.
    return json(nullptr);
  }
  if (command == "monitor_from_point") {
    auto x = required_number(args, "x", command);
    if (!x) return x.error();
    auto y = required_number(args, "y", command);
    if (!y) return y.error();
    for (const auto& monitor : host.monitors()) {
      if (contains(monitor, *x, *y)) return monitor_json(monitor);
    }
    // Null when the point lies on no monitor; where monitors overlap, the first in host order
    // wins.
    return json(nullptr);
  }
  if (command == "cursor_position") {
    auto position = host.cursor_position();
    if (!position) return Error{"the cursor position is not available"};
    return position_json(*position);
  }
  if (command == "activity_name" || command == "scene_identifier") {
    return Error{"`" + std::string(command) + "` is not available on this platform"};
  }

  auto windows = host.windows();
  auto found = std::find_if(windows.begin(), windows.end(),
                            [&](const WindowFacts& w) { return w.label == label; });
  if (found == windows.end()) return Error{"window not found: " + label};
  const WindowFacts& w = *found;

  if (command == "internal_toggle_maximize") {
    // On a window that is not both resizable and maximizable this does nothing and still answers
    // null, not an error.
    if (w.resizable && w.maximizable) host.toggle_maximize(label);
    return json(nullptr);
  }
  if (command == "start_dragging") {
    if (!host.start_dragging(label)) return Error{"the window cannot be dragged now"};
    return json(nullptr);
  }
  if (command == "title") return json(w.title);
  if (command == "scale_factor") return json(w.scale_factor);
  if (command == "inner_position") return position_json(w.inner_position);
  if (command == "outer_position") return position_json(w.outer_position);
  if (command == "inner_size") return size_json(w.inner_size);
  if (command == "outer_size") return size_json(w.outer_size);
  if (command == "theme") return w.theme ? json(*w.theme) : json(nullptr);
  if (command == "current_monitor")
    return w.current_monitor ? monitor_json(*w.current_monitor) : json(nullptr);

  // Boolean getters map command names to window facts; a name found neither here nor above falls
  // through to the not-provided error.
  const std::pair<std::string_view, bool> flags[] = {
      {"is_fullscreen", w.fullscreen},   {"is_minimized", w.minimized},
      {"is_maximized", w.maximized},     {"is_focused", w.focused},
      {"is_decorated", w.decorated},     {"is_resizable", w.resizable},
      {"is_maximizable", w.maximizable}, {"is_minimizable", w.minimizable},
      {"is_closable", w.closable},       {"is_visible", w.visible},
      {"is_enabled", w.enabled},         {"is_always_on_top", w.always_on_top},
  };
  for (const auto& [name, value] : flags) {
    if (command == name) return json(value);
  }
  return not_provided("window", command);
}

// The web view list is fetched once, before the command is checked, so get_all_webviews and the
// label lookup both read this one snapshot.
CommandResult webview_answer(ShellHost& host, std::string_view command, const std::string& label) {
  auto webviews = host.webviews();
  if (command == "get_all_webviews") {
    json all = json::array();
    for (const auto& webview : webviews) {
      all.push_back({{"label", webview.label}, {"windowLabel", webview.window_label}});
    }
    return all;
  }
  auto found = std::find_if(webviews.begin(), webviews.end(),
                            [&](const WebviewFacts& v) { return v.label == label; });
  if (found == webviews.end()) return Error{"webview not found: " + label};
  if (command == "webview_position") return position_json(found->position);
  if (command == "webview_size") return size_json(found->size);
  return not_provided("webview", command);
}

// Commands that read or act on windows and web views run on the UI thread.
void on_ui_with_label(std::string_view area, std::string_view command, const json& args,
                      const std::string& default_label, CoreEnvironment& env, Respond respond) {
  // A label that is present must be a string; an absent or null label falls back to the sender's
  // own window or web view.
  auto label = optional_string(args, "label", command);
  if (!label) return respond(label.error());
  std::string target = label->value_or(default_label);
  // The task owns copies of the area, command, arguments and target label, so it does not depend
  // on the caller's storage lasting until it runs.
  env.on_ui([area = std::string(area), command = std::string(command), args, target,
             respond = std::move(respond)](ShellHost& host) {
    respond(area == "window" ? window_answer(host, command, target, args)
                             : webview_answer(host, command, target));
  });
}

// Answered from the app context and the host directly, without a hop to the UI thread.
CommandResult app_command(std::string_view command, const json& args, CoreEnvironment& env) {
  const auto& context = env.context;
  if (command == "version") return json(context.package_info.version.to_string());
  if (command == "name") return json(context.package_info.name);
  if (command == "identifier") return json(context.manifest.identity.identifier);
  if (command == "toolkit_version") return json(env.host.shell_version());
  // Not installed from a package: run as built.
  if (command == "bundle_type") return json(nullptr);
  // The shell can open further windows, though this program opens one.
  if (command == "supports_multiple_windows") return json(true);
  // Application-level listeners hear platform events (a back button) this shell never has.
  if (command == "register_listener" || command == "remove_listener") {
    // The listener commands only check that an event text is given, then answer null without
    // registering anything.
    auto event = required_string(args, "event", command);
    if (!event) return event.error();
    return json(nullptr);
  }
  return not_provided("app", command);
}

void event_command(std::string_view command, const json& args, const SenderLabels& sender,
                   CoreEnvironment& env, Respond respond) {
  // Every event command checks the event name first, so even unlisten fails on a name outside the
  // allowed alphabet.
  auto event = event_name(args, command);
  if (!event) return respond(event.error());
  if (command == "listen") {
    auto handler = required_unsigned(args, "handler", command);
    if (!handler) return respond(handler.error());
    EventTarget target;
    // A missing or null target leaves the target default-constructed.
    if (auto found = args.find("target"); found != args.end() && !found->is_null()) {
      auto parsed = EventTarget::from_json(*found, command);
      if (!parsed) return respond(parsed.error());
      target = std::move(*parsed);
    }
    // The listener is tied to the sending web view, which is also where its callbacks will run;
    // the answer is the new listener id.
    return respond(json(env.events.add(*event, std::move(target), *handler, sender.webview)));
  }
  if (command == "unlisten") {
    auto id = required_unsigned(args, "eventId", command);
    if (!id) return respond(id.error());
    // Only a listener with this id, this event name and the same sending web view is erased; an
    // unknown id is not an error and still answers null.
    env.events.remove(*event, *id, sender.webview);
    return respond(json(nullptr));
  }
  if (command == "emit" || command == "emit_to") {
    // Plain emit has no target and reaches every listener of the event; emit_to requires one and
    // filters the listeners through reaches.
    std::optional<EventTarget> target;
    if (command == "emit_to") {
      auto found = args.find("target");
      // Unlike listen, a null target is not treated as absent here: it reaches from_json, whose
      // kind lookup fails on a non-object and yields the target error.
      if (found == args.end())
        return respond(invalid_args("target", command, "missing required key target"));
      auto parsed = EventTarget::from_json(*found, command);
      if (!parsed) return respond(parsed.error());
      target = std::move(*parsed);
    }
    auto deliveries = env.events.deliveries(*event, target ? &*target : nullptr);
    // A missing payload, or argument data that is not an object, sends null as the payload.
    json payload = args.contains("payload") ? args["payload"] : json(nullptr);
    // Scripts are built here from copies of the matches, and the emitter's answer does not wait
    // for the UI-thread delivery; with no matches no UI task is queued.
    if (!deliveries.empty()) {
      std::vector<std::pair<std::string, std::string>> scripts;
      for (const auto& delivery : deliveries) {
        scripts.emplace_back(delivery.webview, event_script(delivery, *event, payload));
      }
      env.on_ui([scripts = std::move(scripts)](ShellHost& host) {
        for (const auto& [webview, script] : scripts) host.evaluate_script(webview, script);
      });
    }
    return respond(json(nullptr));
  }
  respond(not_provided("event", command));
}

}  // namespace

// A failing kind read is replaced by a target-level message. Example:
// {"kind":"Window","label":"main"} passes, {"kind":"Window"} fails for lack of a label, and
// {"kind":"Any"} needs no label, any label it has being ignored.
Expected<EventTarget> EventTarget::from_json(const json& value, std::string_view command) {
  auto kind = required_string(value, "kind", command);
  if (!kind) return invalid_args("target", command, "expected an object with a text member kind");
  EventTarget target;
  target.kind = *kind;
  bool labelled =
      std::find(kLabelledKinds.begin(), kLabelledKinds.end(), target.kind) != kLabelledKinds.end();
  if (labelled) {
    auto label = required_string(value, "label", command);
    if (!label)
      return invalid_args("target", command,
                          "a target of kind " + target.kind + " needs a text label");
    target.label = *label;
  } else if (target.kind != "Any" && target.kind != "App") {
    return invalid_args("target", command, "unknown target kind " + target.kind);
  }
  return target;
}

// Any on either side matches everything, and App matches only App. Labelled kinds must share a
// label, then match when the kinds are equal or either side is AnyLabel or WebviewWindow. Example:
// an emit to Window "main" misses a Webview "main" listener, while an emit to WebviewWindow "main"
// reaches it.
bool EventTarget::reaches(const EventTarget& listener) const {
  if (kind == "Any" || listener.kind == "Any") return true;
  if (kind == "App" || listener.kind == "App") return kind == listener.kind;
  if (label != listener.label) return false;
  return kind == listener.kind || kind == "AnyLabel" || listener.kind == "AnyLabel" ||
         kind == "WebviewWindow" || listener.kind == "WebviewWindow";
}

// Ids come from a counter taken under the lock, so concurrent adds get distinct ids, and removal
// never hands an id out again.
std::uint64_t EventRegistry::add(std::string event, EventTarget target, std::uint64_t handler,
                                 std::string webview) {
  std::lock_guard lock(mutex_);
  auto id = next_id_++;
  listeners_.push_back(
      Listener{std::move(event), std::move(target), handler, std::move(webview), id});
  return id;
}

void EventRegistry::remove(std::string_view event, std::uint64_t event_id,
                           std::string_view webview) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.id == event_id && l.event == event && l.webview == webview;
  });
}

// Returns copies so callers can build scripts without holding the lock; a null target means no
// filtering beyond the event name.
std::vector<EventDelivery> EventRegistry::deliveries(std::string_view event,
                                                     const EventTarget* target) const {
  std::lock_guard lock(mutex_);
  std::vector<EventDelivery> out;
  for (const auto& l : listeners_) {
    if (l.event != event) continue;
    if (target && !target->reaches(l.target)) continue;
    out.push_back(EventDelivery{l.webview, l.handler, l.id});
  }
  return out;
}

// The script checks that the bridge object and its __runCallback function exist, so in a page
// without them evaluating it does nothing instead of throwing. The value goes through script_json,
// so the script text stays ASCII.
std::string callback_script(std::uint64_t id, const json& value) {
  const std::string bridge = "window." + std::string(wire::kBridgeObject);
  return bridge + "&&typeof " + bridge + ".__runCallback==='function'&&" + bridge +
         ".__runCallback(" + std::to_string(id) + "," + script_json(value) + ");";
}

// The handler receives an object with the event name, the listener's own id and the payload.
std::string event_script(const EventDelivery& delivery, std::string_view event,
                         const json& payload) {
  return callback_script(
      delivery.handler,
      json{{"event", std::string(event)}, {"id", delivery.event_id}, {"payload", payload}});
}

// Lists the areas run_core_command has a branch for.
bool is_core_area(std::string_view area) {
  constexpr std::array areas{
      std::string_view{"app"},  std::string_view{"event"},   std::string_view{"image"},
      std::string_view{"menu"}, std::string_view{"path"},    std::string_view{"resources"},
      std::string_view{"tray"}, std::string_view{"webview"}, std::string_view{"window"}};
  return std::find(areas.begin(), areas.end(), area) != areas.end();
}

void run_core_command(std::string_view area, std::string_view command, const json& args,
                      const SenderLabels& sender, CoreEnvironment& env, Respond respond) {
  // Window commands default to the sender's window, webview commands below to the sender's web
  // view.
  if (area == "window")
    return on_ui_with_label(area, command, args, sender.window, env, std::move(respond));
  if (area == "webview") {
    // Developer tools are switched off in this shell: toggling them does nothing.
    if (command == "internal_toggle_devtools") return respond(json(nullptr));
    return on_ui_with_label(area, command, args, sender.webview, env, std::move(respond));
  }
  if (area == "event") return event_command(command, args, sender, env, std::move(respond));
  if (area == "app") return respond(app_command(command, args, env));
  if (area == "path") {
    // Path commands are given the app identifier from the manifest along with the host.
    return respond(
        run_path_command(command, args, env.context.manifest.identity.identifier, env.host));
  }
  if (area == "resources") {
    if (command != "close") return respond(not_provided(area, command));
    auto rid = required_unsigned(args, "rid", command);
    if (!rid) return respond(rid.error());
    // The shell hands out no resources (no images, menus or tray icons), so no id is valid.
    return respond(Error{"resource id " + std::to_string(*rid) + " does not exist"});
  }
  if (area == "menu") return respond(Error{"the shell does not provide menus"});
  if (area == "tray") return respond(Error{"the shell does not provide tray icons"});
  if (area == "image") return respond(Error{"the shell does not provide images"});
  // Any area without a branch above gets this not-found error.
  respond(Error{"Command plugin:" + std::string(area) + "|" + std::string(command) + " not found"});
}

}  // namespace ov::bridge_detail
