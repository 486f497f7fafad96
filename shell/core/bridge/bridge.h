#pragma once

// The host side of the page-to-host command bridge. The backend hands it every request that
// reaches the bridge endpoint and every message of the fallback channel; the bridge checks
// them (origin, bridge key, permission data) and runs admitted commands on its worker pool.
//
// Threading: construct, destroy and call the handle_* / emit_event members on the UI thread.
// Replies to endpoint requests are made from worker threads or the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/bridge/extension.h"
#include "shell/core/bridge/shell_host.h"
#include "shell/core/bridge/wire.h"

namespace ov {

class WorkerPool;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct EndpointRequest {
  std::string method;
  std::string url;  // the request URL ("ov-bridge://localhost/plugin%3Awindow%7Ctitle") or its path
  HttpHeaders headers;  // names in any case
  std::string body;
  // The sender's origin as the ENGINE reports it (the Origin header it sets, which a page cannot
  // forge). Absent when the engine sent none, as for no-cors fetches: such requests are refused.
  std::optional<std::string> origin;
  SenderLabels sender;  // of the web view the request came from
};

struct EndpointResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;
};

// Called once per request, from any thread, possibly before handle_endpoint_request returns.
// When the shell shuts down while a command waits for the UI thread, it may be destroyed
// uncalled: the backend then finishes the request itself.
using EndpointReply = std::function<void(EndpointResponse)>;

struct BridgeOptions {
  // The shell's own content schemes, without ":"; pages under them are local.
  std::vector<std::string> local_schemes;
  // The shell's own content origins ("http://name.localhost"), where they share a scheme with
  // the web: a page is local when its origin is one of them. Compared as serialised origins.
  std::vector<std::string> local_origins;
  std::size_t max_body_bytes = wire::kDefaultMaxBodyBytes;
  std::size_t worker_threads = 2;
};

class Bridge {
 public:
  // `context` and `host` must outlive the bridge. `bridge_key` is this run's (the same text the
  // transport script carries).
  Bridge(const AppContext& context, std::string bridge_key, std::vector<Extension> extensions,
         ShellHost& host, BridgeOptions options);
  // Runs the commands still queued and waits for those running (extension commands may block
  // for a bounded time). Answers that still need the UI thread are then dropped.
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // A request from the bridge endpoint. The answer goes to `reply`: 200 with a JSON body, or a
  // failure status with a text body, with Access-Control-Allow-Origin set to the sender's
  // origin. A request without the right bridge key runs nothing and gets a bare 403 without any
  // CORS header, which the page sees as a network failure: it never settles with an answer.
  void handle_endpoint_request(EndpointRequest request, EndpointReply reply);

  // A message of the fallback channel (the text the page posted). `sender_origin` is the
  // sending document's origin as the backend learnt it, absent when unknown (then refused).
  // Answers go back by running script in the sender's web view.
  void handle_channel_message(std::string_view text, std::optional<std::string> sender_origin,
                              SenderLabels sender);

  // Delivers an event from the host to the pages listening for it (all targets).
  void emit_event(std::string_view event, const nlohmann::json& payload);

  // Any thread. Queues data for the page to collect with the channel-data fetch command.
  void push_channel_data(std::uint64_t channel_id, nlohmann::json data);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<WorkerPool> pool_;  // declared last: joined before the state goes
};

}  // namespace ov
