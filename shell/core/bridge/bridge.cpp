/*
 * Receives bridge calls from web views, either as HTTP POST requests to the bridge endpoint or as
 * JSON channel messages. Each path checks the bridge key, classifies the sender's origin and
 * parses the arguments before handing an `Incoming` to `State::dispatch`. Dispatch asks
 * `check_access`; admitted commands run on the worker pool, either as core commands or through the
 * matching extension's dispatch function. Answers return as an HTTP response or as a callback
 * script evaluated on the UI thread. `State` lives in a shared_ptr so that queued UI tasks can
 * tell, through a weak pointer, whether the bridge still exists. It also holds the channel queues
 * that `push_channel_data` fills and the channel-fetch command drains.
 */
#include "shell/core/bridge/bridge.h"

#include <charconv>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "shell/core/bridge/command_support.h"
#include "shell/core/bridge/core_commands.h"
#include "shell/core/bridge/worker_pool.h"
#include "shell/core/url.h"

namespace ov {

namespace {

using nlohmann::json;

// Argument objects nested deeper than this are refused: copying or printing JSON recurses, and
// a page must not be able to exhaust a worker's stack.
constexpr std::size_t kMaxNesting = 128;

// An explicit stack keeps the check itself from recursing. The root counts as depth 1 and only
// objects and arrays are measured, so 128 nested containers pass, while a 129th container inside
// them is refused.
bool nested_too_deep(const json& root) {
  std::vector<std::pair<const json*, std::size_t>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    if (!value->is_structured()) continue;
    if (depth > kMaxNesting) return true;
    for (const auto& child : *value) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

// Compares header names ignoring ASCII case. Only 'A' to 'Z' are folded; every other byte must
// match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns the first header whose name matches in any case; later duplicates are ignored.
const std::string* header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return &value;
  }
  return nullptr;
}

// Only a whole unsigned decimal number is accepted. "12" passes; "", "12a", "-1" and a value above
// 2^64-1 are refused, because from_chars reports an error or stops early.
std::optional<std::uint64_t> parse_callback_id(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The command name is the percent-encoded path of the request URL (after the authority).
std::optional<std::string> command_from_url(std::string_view url) {
  // With a scheme, the scheme and authority are dropped. A URL with nothing after the authority
  // leaves an empty name, which is refused below; text without "://" is treated as a path.
  if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
    auto path_start = url.find('/');
    url = path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
  }
  // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the name.
  url = url.substr(0, url.find_first_of("?#"));
  if (url.starts_with('/')) url.remove_prefix(1);
  std::string name;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      name += url[i];
      continue;
    }
    // Each '%' needs two hex digits after it. For example, "plugin%3Awindow%7Cclose" decodes to
    // "plugin:window|close", while a trailing "%4" or "%zz" refuses the whole name.
    if (i + 2 >= url.size() || hex_value(url[i + 1]) < 0 || hex_value(url[i + 2]) < 0)
      return std::nullopt;
    name += static_cast<char>(hex_value(url[i + 1]) * 16 + hex_value(url[i + 2]));
    i += 2;
  }
  // An empty name is refused, and so is a name containing a decoded NUL byte ("%00").
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  return name;
}

// Echoing the sender's origin in Access-Control-Allow-Origin lets the page read the error text.
EndpointResponse text_response(int status, std::string text, const std::string& origin) {
  return EndpointResponse{
      status,
      {{"Content-Type", "text/plain; charset=utf-8"}, {"Access-Control-Allow-Origin", origin}},
      std::move(text)};
}

// One write, so concurrent lines never interleave. The command name and origin come from the
// page, which could spell the key into them: the key never reaches the error stream.
void report_rejected(std::string_view command, const RequestOrigin& origin, KeyProblem problem,
                     std::string_view key) {
  // Every occurrence of the key is replaced. The empty-key guard matters because finding an empty
  // string would match at every position and never end.
  auto line = describe_rejected_request(command, origin, problem);
  for (auto at = line.find(key); !key.empty() && at != std::string::npos; at = line.find(key, at)) {
    line.replace(at, key.size(), "[key]");
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// What the page sent, once the transport form has been taken apart.
struct Incoming {
  std::string command;
  json args;
  RequestOrigin origin;
  SenderLabels sender;
};

// How an answer travels back: an HTTP status hint and the command's result.
using Answer = std::function<void(int status, CommandResult result)>;

// Parses the argument text: empty means no arguments; otherwise a JSON object.
Expected<json> parse_args(std::string_view body) {
  // A whitespace-only body or a JSON null means no arguments. With exceptions disabled,
  // json::parse returns a discarded value instead of throwing.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return json::object();
  auto args = json::parse(body, nullptr, false);
  if (args.is_discarded()) return Error{"invalid args: the request body is not valid JSON"};
  if (args.is_null()) return json::object();
  if (!args.is_object()) return Error{"invalid args: the command arguments must be a JSON object"};
  if (nested_too_deep(args))
    return Error{"invalid args: the command arguments are nested too deeply"};
  return args;
}

}  // namespace

struct Bridge::State : std::enable_shared_from_this<State> {
  State(const AppContext& context, std::string key, std::vector<Extension> extensions,
        ShellHost& host, BridgeOptions options)
      : context(context),
        key(std::move(key)),
        extensions(std::move(extensions)),
        host(host),
        options(std::move(options)) {}

  const AppContext& context;
  const std::string key;
  const std::vector<Extension> extensions;
  ShellHost& host;
  const BridgeOptions options;
  // Set by the Bridge constructor once both the State and the pool exist; the Bridge owns the
  // pool.
  WorkerPool* pool = nullptr;
  bridge_detail::EventRegistry events;
  std::mutex channels_mutex;
  // Channel id maps to a FIFO of pending data. `push_channel_data` and the fetch command both
  // change it, always under `channels_mutex`.
  std::map<std::uint64_t, std::deque<json>> channels;

  // `classify_origin` sorts by scheme first. A result of Remote can then still become Local, but
  // only when the full origin equals one in `local_origins`. An origin that fails to parse stays
  // Remote.
  RequestOrigin classify(const std::string& origin) const {
    std::vector<std::string_view> schemes(options.local_schemes.begin(),
                                          options.local_schemes.end());
    RequestOrigin classified = classify_origin(origin, schemes);
    if (classified.kind == OriginKind::Remote && !options.local_origins.empty()) {
      // Only an exact origin counts: any page of the web can use the same scheme.
      if (auto parsed = Url::parse(origin)) {
        const std::string page_origin = parsed->origin();
        for (const std::string& own : options.local_origins) {
          auto own_url = Url::parse(own);
          if (own_url && own_url->origin() == page_origin) classified.kind = OriginKind::Local;
        }
      }
    }
    return classified;
  }

  // Runs `fn` on the UI thread unless the bridge is gone by then.
  bridge_detail::OnUi on_ui() {
    // Liveness is checked twice: when posting, so nothing is queued for a bridge that is gone, and
    // again when the task runs on the UI thread, since the bridge may be destroyed in between.
    // Holding only a weak pointer keeps queued tasks from prolonging State.
    return [weak = weak_from_this()](std::function<void(ShellHost&)> fn) {
      auto self = weak.lock();
      if (!self) return;
      self->host.post_to_ui([weak, fn = std::move(fn)] {
        if (auto alive = weak.lock()) fn(alive->host);
      });
    };
  }

  // A missing id, an unknown channel or an empty queue all answer null. A drained queue is erased
  // so the map keeps no empty entries.
  json fetch_channel_data(const json& args) {
    auto id = bridge_detail::required_unsigned(args, "id", kChannelFetchCommand);
    if (!id) return nullptr;
    std::lock_guard lock(channels_mutex);
    auto found = channels.find(*id);
    if (found == channels.end() || found->second.empty()) return nullptr;
    json data = std::move(found->second.front());
    found->second.pop_front();
    if (found->second.empty()) channels.erase(found);
    return data;
  }

  // The permission check, then the command on the worker pool.
  void dispatch(Incoming in, Answer answer) {
    auto decision = check_access(context.permissions, CommandRequest{in.command, in.sender.window,
                                                                     in.sender.webview, in.origin});
    switch (decision.outcome) {
      case AccessDecision::Outcome::Refused:
        return answer(403, Error{decision.message});
      case AccessDecision::Outcome::NotFound:
        return answer(404, Error{decision.message});
      case AccessDecision::Outcome::Exempt:
        // Exempt commands skip the pool. Only the channel fetch is served, on the calling thread;
        // any other exempt name is answered as not found.
        if (in.command == kChannelFetchCommand) return answer(200, fetch_channel_data(in.args));
        return answer(404, Error{"Command " + in.command + " not found"});
      case AccessDecision::Outcome::Admitted:
        break;
    }
    // The granted entries move into the task so the extension can see which permissions admitted
    // the call.
    pool->post([this, in = std::move(in), entries = std::move(decision.entries),
                answer = std::move(answer)]() {
      // A command that throws fails its call; it must not take the worker (and the program) down.
      try {
        run_admitted(in, entries, answer);
      } catch (const std::exception& e) {
        answer(500, Error{std::string("the command failed: ") + e.what()});
      }
    });
  }

  // Worker thread.
  void run_admitted(const Incoming& in, const std::vector<const GrantEntry*>& entries,
                    const Answer& answer) {
    // The status follows the result alone: 200 on success, 500 on failure.
    auto respond = [answer](CommandResult result) {
      answer(result ? 200 : 500, std::move(result));
    };
    std::string_view name = in.command;
    constexpr std::string_view prefix = "plugin:";
    // Names have the form "plugin:<area>|<command>". For example, "plugin:window|close" gives area
    // "window" and command "close"; any other form is not found.
    auto bar = name.find('|');
    if (!name.starts_with(prefix) || bar == std::string_view::npos) {
      return respond(Error{"Command " + in.command + " not found"});
    }
    auto area = name.substr(prefix.size(), bar - prefix.size());
    auto command = name.substr(bar + 1);
    if (bridge_detail::is_core_area(area)) {
      bridge_detail::CoreEnvironment env{context, host, events, on_ui()};
      return bridge_detail::run_core_command(area, command, in.args, in.sender, env, respond);
    }
    // Only the first extension with the matching name is tried. If it has no dispatch function,
    // the call is not found. If dispatch returns nothing, the extension does not know the command.
    for (const auto& extension : extensions) {
      if (extension.name != area) continue;
      if (!extension.dispatch) break;
      ExtensionCall call{command, in.args, in.sender, in.origin, context.permissions, entries};
      auto result = extension.dispatch(call);
      if (!result) return respond(Error{"Command " + std::string(command) + " not found"});
      return respond(std::move(*result));
    }
    respond(Error{"Command " + in.command + " not found"});
  }
};

Bridge::Bridge(const AppContext& context, std::string bridge_key, std::vector<Extension> extensions,
               ShellHost& host, BridgeOptions options)
    : state_(std::make_shared<State>(context, std::move(bridge_key), std::move(extensions), host,
                                     std::move(options))),
      pool_(std::make_unique<WorkerPool>(state_->options.worker_threads)) {
  state_->pool = pool_.get();
}

Bridge::~Bridge() = default;

// Checks run in a fixed order: method, body size, command name, key, origin, callback headers,
// then arguments. Everything before the key check answers without CORS headers and says nothing
// about any command.
void Bridge::handle_endpoint_request(EndpointRequest request, EndpointReply reply) {
  const auto& options = state_->options;
  // Transport-level refusals: nothing is run and nothing about any command is said.
  if (request.method != "POST") {
    return reply(
        EndpointResponse{405,
                         {{"Content-Type", "text/plain; charset=utf-8"}, {"Allow", "POST"}},
                         "bridge requests must use POST"});
  }
  if (request.body.size() > options.max_body_bytes) {
    return reply(EndpointResponse{
        413,
        {{"Content-Type", "text/plain; charset=utf-8"}},
        "bridge request body exceeds " + std::to_string(options.max_body_bytes) + " bytes"});
  }
  auto command = command_from_url(request.url);
  if (!command) {
    return reply(EndpointResponse{400,
                                  {{"Content-Type", "text/plain; charset=utf-8"}},
                                  "bridge request without a valid command name"});
  }

  // The origin is classified before the key check so a rejected request can still be reported with
  // it.
  const bool has_origin = request.origin && !request.origin->empty();
  RequestOrigin origin =
      has_origin ? state_->classify(*request.origin) : RequestOrigin{OriginKind::Remote, "(none)"};

  // Wrong or missing key: run nothing, answer nothing. The bare 403 without CORS headers reaches
  // the page as a network failure, so its call never settles with an answer.
  const auto* key = header(request.headers, wire::kBridgeKeyHeader);
  if (!key || !bridge_key_matches(state_->key, *key)) {
    report_rejected(*command, origin, key ? KeyProblem::Wrong : KeyProblem::Missing, state_->key);
    return reply(EndpointResponse{403, {}, {}});
  }
  // The engine leaves the origin out only where the page asked for an opaque (no-cors) answer;
  // without it the sender cannot be classified.
  if (!has_origin) {
    return reply(
        EndpointResponse{403,
                         {{"Content-Type", "text/plain; charset=utf-8"}},
                         "bridge request refused: the engine reported no origin for its sender"});
  }
  const std::string& sender_origin = *request.origin;
  // Both callback headers must hold valid numbers, even though the HTTP answer itself does not use
  // them.
  for (auto name : {wire::kCallbackHeader, wire::kErrorHeader}) {
    const auto* value = header(request.headers, name);
    if (!value || !parse_callback_id(*value)) {
      return reply(text_response(
          400, "invalid " + std::string(name) + " header: expected an unsigned integer",
          sender_origin));
    }
  }
  auto args = parse_args(request.body);
  if (!args) return reply(text_response(400, args.error().message, sender_origin));

  Incoming in{std::move(*command), std::move(*args), std::move(origin), std::move(request.sender)};
  state_->dispatch(
      std::move(in), [reply = std::move(reply), sender_origin](int status, CommandResult result) {
        if (!result) return reply(text_response(status, result.error().message, sender_origin));
        reply(EndpointResponse{
            200,
            {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", sender_origin}},
            bridge_detail::script_json(*result)});
      });
}

void Bridge::handle_channel_message(std::string_view text, std::optional<std::string> sender_origin,
                                    SenderLabels sender) {
  // Channel messages that are oversized or malformed are dropped without a reply, because there is
  // no callback id to answer.
  if (text.size() > state_->options.max_body_bytes) return;
  auto message = json::parse(text, nullptr, false);
  // Without valid callback numbers there is nobody to answer: drop the message.
  if (!message.is_object()) return;
  auto number = [&](const char* name) -> std::optional<std::uint64_t> {
    auto found = message.find(name);
    // `is_number_unsigned` rejects negative and fractional numbers as callback ids.
    if (found == message.end() || !found->is_number_unsigned()) return std::nullopt;
    return found->get<std::uint64_t>();
  };
  auto callback = number("callback");
  auto error = number("error");
  auto cmd = message.find("cmd");
  if (!callback || !error || cmd == message.end() || !cmd->is_string() ||
      cmd->get<std::string>().empty())
    return;
  std::string command = cmd->get<std::string>();

  const bool has_origin = sender_origin && !sender_origin->empty();
  RequestOrigin origin =
      has_origin ? state_->classify(*sender_origin) : RequestOrigin{OriginKind::Remote, "(none)"};
  auto key = message.find("key");
  if (key == message.end() || !key->is_string() ||
      !bridge_key_matches(state_->key, key->get<std::string>())) {
    report_rejected(
        command, origin,
        key == message.end() || !key->is_string() ? KeyProblem::Missing : KeyProblem::Wrong,
        state_->key);
    return;
  }

  auto on_ui = state_->on_ui();
  // Success calls the callback id with the result; failure calls the error id with the message
  // text. The status is ignored, and the script runs on the UI thread only if the bridge is still
  // alive.
  Answer answer = [on_ui, webview = sender.webview, callback = *callback, error = *error](
                      int, CommandResult result) {
    auto script = result ? bridge_detail::callback_script(callback, *result)
                         : bridge_detail::callback_script(error, json(result.error().message));
    on_ui([webview, script = std::move(script)](ShellHost& host) {
      host.evaluate_script(webview, script);
    });
  };
  // Unlike the HTTP path, an origin-less message that passed the key check gets an error callback,
  // because its callback ids are known.
  if (!has_origin)
    return answer(403, Error{"bridge request refused: the sender's origin is unknown"});

  json args = json::object();
  // An absent or null payload means no arguments; the same object and nesting limits as HTTP
  // bodies apply.
  if (auto payload = message.find("payload"); payload != message.end() && !payload->is_null()) {
    if (!payload->is_object())
      return answer(400, Error{"invalid args: the command arguments must be a JSON object"});
    if (nested_too_deep(*payload))
      return answer(400, Error{"invalid args: the command arguments are nested too deeply"});
    args = std::move(*payload);
  }
  state_->dispatch(
      Incoming{std::move(command), std::move(args), std::move(origin), std::move(sender)},
      std::move(answer));
}

void Bridge::emit_event(std::string_view event, const nlohmann::json& payload) {
  // One script is evaluated per delivery the event registry returns for this event.
  for (const auto& delivery : state_->events.deliveries(event, nullptr)) {
    state_->host.evaluate_script(delivery.webview,
                                 bridge_detail::event_script(delivery, event, payload));
  }
}

void Bridge::push_channel_data(std::uint64_t channel_id, nlohmann::json data) {
  std::lock_guard lock(state_->channels_mutex);
  // operator[] creates the queue on first use of a channel id. Data waits there until a fetch
  // command takes it.
  state_->channels[channel_id].push_back(std::move(data));
}

}  // namespace ov
