/*
 * Tests the bridge that carries page commands to the shell, from the page start scripts to each
 * command's answer. FakeHost stands in for a shell with one window, two monitors and a UI task
 * queue that the test drains by hand. BridgeTest builds bridges on that host and sends endpoint
 * requests through handle_endpoint_request, pumping UI tasks while it waits for the asynchronous
 * reply. Cases check status, body and CORS header for origin and permission rules, transport
 * validation, the key check and what is logged. Further tests cover the fallback message channel,
 * events, channel data, extensions and their hooks, and POSIX path logic.
 */
#include "shell/core/bridge/bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "context/app_context.h"
#include "shell/core/bridge/page_scripts.h"
#include "shell/core/bridge/path_commands.h"
#include "shell/core/opener/opener_extension.h"

namespace ov {
namespace {

using nlohmann::json;

// The bridge key every bridge in this file is built with; request() sends it in a header, and the
// key test alters or drops it to provoke refusals.
constexpr std::string_view kKey = "rD7x.Hb!z0Kq@Lm3Pw9(";
// Local because make_bridge lists its scheme in local_schemes; kRemoteOrigin matches no local
// scheme, so the ACL refuses its window and opener commands.
constexpr std::string_view kLocalOrigin = "ombrevalline://localhost";
constexpr std::string_view kRemoteOrigin = "https://ombrevalline.us";

// A one-window shell whose UI thread is the test's own: posted tasks wait until pump() runs them.
class FakeHost : public ShellHost {
 public:
  // Only queues the task, so whatever the bridge posts runs on the test thread, inside pump(); the
  // lock lets other threads post while the test drains the queue.
  void post_to_ui(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void pump() {
    // The queue is swapped out under the lock and run outside it, so a task that posts another
    // task does not block on the mutex; such new tasks wait for the next pump().
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

  std::vector<WindowFacts> windows() override {
    // Counted so the malformed-transport test can show that no refused request got as far as a
    // window handler.
    ++window_queries;
    WindowFacts main;
    main.label = "main";
    main.title = "Ombrevalline";
    // These sizes come back as the expected answer of plugin:window|inner_size.
    main.inner_size = {1280, 820};
    main.outer_position = {320, 130};
    return {main};
  }
  std::vector<WebviewFacts> webviews() override { return {{"main", "main", {0, 0}, {1280, 820}}}; }
  std::vector<MonitorFacts> monitors() override {
    // The second monitor begins at x = 1920, so the point (2000, 10) in the monitor_from_point
    // case lies on screen-1 and its 2.0 scale factor is reported.
    MonitorFacts primary{"screen-0", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0, true};
    MonitorFacts side{"screen-1", {1920, 0}, {1280, 1024}, {1920, 0}, {1280, 1024}, 2.0, false};
    return {primary, side};
  }
  std::optional<PhysicalPosition> cursor_position() override { return PhysicalPosition{5, 6}; }
  bool toggle_maximize(std::string_view) override {
    // Stays at zero while the key test sends wrong keys, and reaches one only after the request
    // with the right key.
    ++maximize_toggles;
    return true;
  }
  bool start_dragging(std::string_view) override { return true; }
  void evaluate_script(std::string_view webview, const std::string& script) override {
    // Every evaluated script is kept with its web view label; callback and event tests search
    // these texts for __runCallback calls.
    scripts.emplace_back(std::string(webview), script);
  }
  // Expected verbatim as the answer of plugin:app|version.
  std::string shell_version() const override { return "0.1.0"; }
  std::optional<std::string> base_directory(BaseDirectory which) const override {
    // Only the data folder resolves, so the resolve_directory case expects a path under this
    // folder and every other base directory is absent.
    if (which == BaseDirectory::Data) return "/home/u/.local/share";
    return std::nullopt;
  }

  int window_queries = 0;
  int maximize_toggles = 0;
  std::vector<std::pair<std::string, std::string>> scripts;  // web view label, script

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

const AppContext& context() {
  // Built once, on first use, and shared by every bridge in this file; the configuration test
  // builds its own copy because it edits the manifest.
  static const AppContext built = context::build_app_context(AssetTable{});
  return built;
}

class BridgeTest : public ::testing::Test {
 protected:
  // Each fixture test starts with a bridge that has no extensions; tests that need some build a
  // second bridge with make_bridge.
  BridgeTest() { bridge_ = make_bridge({}); }

  std::unique_ptr<Bridge> make_bridge(std::vector<Extension> extensions) {
    BridgeOptions options;
    options.local_schemes = {"ombrevalline"};
    // The "huge body" case sends 4096 bytes and expects a 413 whose text names this limit.
    options.max_body_bytes = 1024;
    return std::make_unique<Bridge>(context(), std::string(kKey), std::move(extensions), host_,
                                    options);
  }

  // Builds a POST to the ov-bridge endpoint with the command percent-encoded in the path, keeping
  // only letters, digits, '_', '-' and '.'. For example "plugin:window|title" becomes
  // "plugin%3Awindow%7Ctitle", since ':' is 0x3A and '|' is 0x7C.
  static EndpointRequest request(std::string_view origin, std::string_view command,
                                 std::string body = {}) {
    EndpointRequest r;
    r.method = "POST";
    std::string encoded;
    for (char c : command) {
      static const char* hex = "0123456789ABCDEF";
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') {
        encoded += c;
      } else {
        encoded += '%';
        encoded += hex[static_cast<unsigned char>(c) >> 4];
        encoded += hex[static_cast<unsigned char>(c) & 15];
      }
    }
    r.url = "ov-bridge://localhost/" + encoded;
    // Header names are mixed in case, so the bridge must match them case-insensitively. Callback
    // id 11 and error id 12 are carried, and the positions matter: other tests edit headers[1] as
    // the callback, headers[2] as the error id and pop_back() as the key.
    r.headers = {{"content-type", "application/json"},
                 {"ov-callback", "11"},
                 {"OV-ERROR", "12"},
                 {"Ov-Bridge-Key", std::string(kKey)}};
    r.body = std::move(body);
    // An empty origin leaves the field unset, which is how a request with no reported origin
    // looks.
    if (!origin.empty()) r.origin = std::string(origin);
    r.sender = {"main", "main"};
    return r;
  }

  // Sends a request and waits (bounded) for its reply, running UI tasks meanwhile.
  std::optional<EndpointResponse> send(Bridge& bridge, EndpointRequest r) {
    struct Slot {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<EndpointResponse> response;
    };
    // Shared so the reply callback still has a live slot if the bridge answers after this function
    // gave up and returned.
    auto slot = std::make_shared<Slot>();
    bridge.handle_endpoint_request(std::move(r), [slot](EndpointResponse response) {
      std::lock_guard lock(slot->mutex);
      slot->response = std::move(response);
      slot->done.notify_all();
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Pumping and waiting alternate in 5 ms steps because a reply may depend on a UI task; waiting
    // alone could never see it. After five seconds the result is nullopt, which the callers'
    // ASSERT_TRUE reports.
    while (std::chrono::steady_clock::now() < deadline) {
      host_.pump();
      std::unique_lock lock(slot->mutex);
      if (slot->done.wait_for(lock, std::chrono::milliseconds(5),
                              [&] { return slot->response.has_value(); })) {
        return slot->response;
      }
    }
    return std::nullopt;
  }
  std::optional<EndpointResponse> send(EndpointRequest r) { return send(*bridge_, std::move(r)); }

  // Runs UI tasks until `count` scripts were evaluated (bounded).
  void pump_until_scripts(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Stops at the deadline even if fewer scripts arrived; callers then assert the exact count
    // themselves.
    while (host_.scripts.size() < count && std::chrono::steady_clock::now() < deadline) {
      host_.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  static std::string header(const EndpointResponse& r, std::string_view name) {
    // Names must match exactly, and "<absent>" equals no origin, so a missing CORS header fails
    // the comparison in the origin tests.
    for (const auto& [key, value] : r.headers) {
      if (key == name) return value;
    }
    return "<absent>";
  }

  FakeHost host_;
  std::unique_ptr<Bridge> bridge_;
};

TEST(PageStartScripts, ComeInOrderWithTheKeyOnlyInTheTransport) {
  PageScriptOptions options;
  options.bridge_key = std::string(kKey);
  options.message_channel = "window.webkit.messageHandlers.ovIpc";
  options.extension_scripts = {std::string(opener::link_interception_script())};
  // The opener's link interception script is passed as the only extension script, so it should
  // come last.
  auto scripts = page_start_scripts(options);

  // One distinctive text per script, in the order the web view must run them.
  const std::vector<std::string> markers = {"window.webkit.messageHandlers.ovIpc",
                                            "__ovShell",
                                            "Ov-Bridge-Key",
                                            "currentWebview",
                                            "brownfield",
                                            "delimiter",
                                            "__unregisterListener",
                                            "data-ov-drag-region",
                                            "plugin:opener|open_url"};
  // Markers are in run order, so the count and each position must match; the key may appear in
  // script 2, the transport, and in no other.
  ASSERT_EQ(scripts.size(), markers.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_NE(scripts[i].find(markers[i]), std::string::npos) << "script " << i;
    EXPECT_EQ(scripts[i].find("__OV_"), std::string::npos)
        << "unfilled placeholder in script " << i;
    EXPECT_EQ(scripts[i].find(kKey) != std::string::npos, i == 2) << "script " << i;
  }
  // Script 4 carries the platform name and the local scheme as JSON strings.
  EXPECT_NE(scripts[4].find("\"linux\""), std::string::npos);
  EXPECT_NE(scripts[4].find("\"ombrevalline\""), std::string::npos);

  // Without a channel to capture, the engine's fixed global is used, as on Windows.
  options.message_channel.clear();
  // With no message channel, the first script wires window.ipc to
  // window.chrome.webview.postMessage instead.
  EXPECT_EQ(page_start_scripts(options).front(),
            "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
            "window.chrome.webview.postMessage(s) }) });");
}

TEST_F(BridgeTest, AnswersRequestsByOriginAndPermission) {
  struct Case {
    std::string name;
    std::string_view origin;
    std::string command;
    std::string body;
    int status;
    std::string answer;
  };
  // The origin is echoed in Access-Control-Allow-Origin on every answer, refusals and the
  // sandboxed "null" origin included. A remote "x" gets 403 while a local "x" gets 404, because
  // the permission check comes before the lookup; argument errors are 500 while unreadable bodies
  // are 400; deep nesting uses 200 brackets.
  const std::vector<Case> cases = {
      {"remote window title", kRemoteOrigin, "plugin:window|title", "", 403,
       "Command plugin:window|title not allowed by ACL"},
      {"remote open url", kRemoteOrigin, "plugin:opener|open_url",
       R"({"url":"https://a.example/"})", 403, "Command plugin:opener|open_url not allowed by ACL"},
      {"remote unprefixed", kRemoteOrigin, "x", "", 403, "Command x not allowed by ACL"},
      {"sandboxed frame is remote", "null", "plugin:app|version", "", 403,
       "Command plugin:app|version not allowed by ACL"},
      {"local window title", kLocalOrigin, "plugin:window|title", "", 200, R"("Ombrevalline")"},
      {"local app version", kLocalOrigin, "plugin:app|version", "{}", 200, R"("0.1.0")"},
      {"local app name", kLocalOrigin, "plugin:app|name", "", 200, R"("Ombrevalline")"},
      {"local unprefixed", kLocalOrigin, "x", "", 404, "Command x not found"},
      {"local ungranted close", kLocalOrigin, "plugin:window|close", "", 403,
       "Command plugin:window|close not allowed by ACL"},
      {"local ungranted open_path", kLocalOrigin, "plugin:opener|open_path", R"({"path":"/"})", 403,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"channel fetch from remote", kRemoteOrigin, std::string(kChannelFetchCommand), R"({"id":7})",
       200, "null"},
      {"inner size", kLocalOrigin, "plugin:window|inner_size", "", 200,
       R"({"height":820,"width":1280})"},
      {"monitor from point", kLocalOrigin, "plugin:window|monitor_from_point",
       R"({"x":2000,"y":10})", 200,
       R"({"name":"screen-1","position":{"x":1920,"y":0},"scaleFactor":2.0,"size":{"height":1024,"width":1280},)"
       R"("workArea":{"position":{"x":1920,"y":0},"size":{"height":1024,"width":1280}}})"},
      {"unknown window label", kLocalOrigin, "plugin:window|title", R"({"label":"other"})", 500,
       "window not found: other"},
      {"wrong argument type", kLocalOrigin, "plugin:window|title", R"({"label":5})", 500,
       "invalid args `label` for command `title`: invalid type: expected a string"},
      {"missing argument", kLocalOrigin, "plugin:window|monitor_from_point", R"({"x":1})", 500,
       "invalid args `y` for command `monitor_from_point`: missing required key y"},
      {"app folder", kLocalOrigin, "plugin:path|resolve_directory",
       R"({"directory":14,"path":"webview"})", 200,
       R"("/home/u/.local/share/us.ombrevalline.desktop/webview")"},
      {"app folder escape", kLocalOrigin, "plugin:path|resolve_directory",
       R"({"directory":14,"path":"../x"})", 500,
       "invalid args `path` for command `resolve_directory`: the path must be relative and stay "
       "inside the "
       "folder"},
      {"menus", kLocalOrigin, "plugin:menu|new", "", 500, "the shell does not provide menus"},
      {"bad json", kLocalOrigin, "plugin:app|version", "{", 400,
       "invalid args: the request body is not valid JSON"},
      {"array arguments", kLocalOrigin, "plugin:app|version", "[1]", 400,
       "invalid args: the command arguments must be a JSON object"},
      {"deep nesting", kLocalOrigin, "plugin:app|version",
       R"({"a":)" + std::string(200, '[') + std::string(200, ']') + "}", 400,
       "invalid args: the command arguments are nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case goes through the full endpoint path of the shared fixture bridge.
    auto response = send(request(c.origin, c.command, c.body));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, c.answer);
    EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), std::string(c.origin));
  }
}

TEST_F(BridgeTest, RefusesMalformedTransportWithClearTexts) {
  struct Case {
    std::string name;
    std::function<void(EndpointRequest&)> spoil;
    int status;
    std::string answer;
  };
  // Each case spoils one part of an otherwise valid local plugin:window|title request; the refusal
  // texts are compared verbatim.
  const std::vector<Case> cases = {
      {"wrong method", [](EndpointRequest& r) { r.method = "GET"; }, 405,
       "bridge requests must use POST"},
      {"huge body", [](EndpointRequest& r) { r.body = std::string(4096, ' '); }, 413,
       "bridge request body exceeds 1024 bytes"},
      {"no command", [](EndpointRequest& r) { r.url = "ov-bridge://localhost/"; }, 400,
       "bridge request without a valid command name"},
      {"broken escape", [](EndpointRequest& r) { r.url = "ov-bridge://localhost/plugin%3"; }, 400,
       "bridge request without a valid command name"},
      {"no origin (no-cors)", [](EndpointRequest& r) { r.origin.reset(); }, 403,
       "bridge request refused: the engine reported no origin for its sender"},
      {"callback not a number", [](EndpointRequest& r) { r.headers[1].second = "abc"; }, 400,
       "invalid Ov-Callback header: expected an unsigned integer"},
      {"negative error id", [](EndpointRequest& r) { r.headers[2].second = "-1"; }, 400,
       "invalid Ov-Error header: expected an unsigned integer"},
      {"missing callback", [](EndpointRequest& r) { r.headers.erase(r.headers.begin() + 1); }, 400,
       "invalid Ov-Callback header: expected an unsigned integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = request(kLocalOrigin, "plugin:window|title");
    c.spoil(r);
    auto response = send(std::move(r));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, c.answer);
  }
  // No case reached the window handlers, so every transport check ran before dispatch.
  EXPECT_EQ(host_.window_queries, 0);
}

TEST_F(BridgeTest, DropsRequestsWithoutTheKeyAndNeverLogsIt) {
  struct Case {
    std::string name;
    std::optional<std::string> key;
    std::string command = "plugin:window|internal_toggle_maximize";
  };
  // The wrong keys differ from the right one in the first character, by length as a ten-character
  // prefix, and by one extra character; the last case puts the real key into the command name
  // instead of the header.
  const std::vector<Case> cases = {
      {"missing", std::nullopt},
      {"wrong", std::string("x") + std::string(kKey.substr(1))},
      {"prefix", std::string(kKey.substr(0, 10))},
      {"longer", std::string(kKey) + "!"},
      // A page that knows the key may spell it into the command name.
      {"key in the name", "wrong", "plugin:window|internal_toggle_maximize" + std::string(kKey)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = request(kLocalOrigin, c.command);
    // Drops the key header, the last one request() adds, and re-adds it under a lowercase name
    // only when the case has a key.
    r.headers.pop_back();
    if (c.key) r.headers.emplace_back("ov-bridge-key", *c.key);
    // The same attempt is sent over the fallback channel, with the key as a message field.
    json message = {{"cmd", c.command}, {"callback", 1}, {"error", 2}, {"payload", json::object()}};
    if (c.key) message["key"] = *c.key;

    ::testing::internal::CaptureStderr();
    auto response = send(std::move(r));
    // A refused channel message gets no answer at all, which the empty scripts list checks after
    // the pump.
    bridge_->handle_channel_message(message.dump(), std::string(kLocalOrigin), {"main", "main"});
    host_.pump();
    std::string log = ::testing::internal::GetCapturedStderr();

    // The endpoint's reply is a bare refusal the page reads as a network failure.
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 403);
    EXPECT_TRUE(response->body.empty());
    EXPECT_TRUE(response->headers.empty());
    EXPECT_EQ(host_.maximize_toggles, 0);
    EXPECT_TRUE(host_.scripts.empty());

    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Exactly one stderr line per refused request; each names the command but never the key, even
    // in the last case where the key is part of the command name.
    EXPECT_EQ(lines.size(), 2u) << log;  // one per request
    for (const auto& line : lines) {
      EXPECT_EQ(line.find(kKey), std::string::npos) << line;
      EXPECT_NE(line.find("internal_toggle_maximize"), std::string::npos) << line;
    }
  }
  // With the key the same request runs.
  auto response = send(request(kLocalOrigin, "plugin:window|internal_toggle_maximize"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(host_.maximize_toggles, 1);
}

TEST_F(BridgeTest, FallbackChannelAnswersThroughPageScript) {
  // Callback 4001 marks a success and 4002 an error in the evaluated script.
  auto message = [](std::string cmd) {
    return json{{"cmd", std::move(cmd)},
                {"callback", 4001},
                {"error", 4002},
                {"payload", json::object()},
                {"key", kKey}}
        .dump();
  };
  // Local origin: success, answered on callback 4001 with the window title.
  bridge_->handle_channel_message(message("plugin:window|title"), std::string(kLocalOrigin),
                                  {"main", "main"});
  pump_until_scripts(1);
  // Remote origin: refused by the ACL and answered on error 4002.
  bridge_->handle_channel_message(message("plugin:window|title"), std::string(kRemoteOrigin),
                                  {"main", "main"});
  pump_until_scripts(2);
  // No origin at all: refused, and still answered on the error callback because the message
  // carries ids.
  bridge_->handle_channel_message(message("plugin:app|version"), std::nullopt, {"main", "main"});
  pump_until_scripts(3);
  // Nobody to answer: ignored without a crash.
  for (const char* junk : {"", "not json", "[]", R"({"cmd":"x","callback":-1,"error":2})",
                           R"({"cmd":5,"callback":1,"error":2})"}) {
    bridge_->handle_channel_message(junk, std::string(kLocalOrigin), {"main", "main"});
  }
  host_.pump();

  // Only the three well-formed messages produced scripts, each for the sender's web view.
  ASSERT_EQ(host_.scripts.size(), 3u);
  const std::string call = "window.__ovBridge.__runCallback(";
  EXPECT_EQ(host_.scripts[0].first, "main");
  EXPECT_NE(host_.scripts[0].second.find(call + "4001,\"Ombrevalline\")"), std::string::npos);
  EXPECT_NE(host_.scripts[1].second.find(
                call + "4002,\"Command plugin:window|title not allowed by ACL\")"),
            std::string::npos);
  EXPECT_NE(host_.scripts[2].second.find(call + "4002,\"bridge request refused"),
            std::string::npos);
}

TEST_F(BridgeTest, EventsReachListenersUntilTheyUnlisten) {
  // The reply body is the new listener id, and 77 is the page handler that events are delivered
  // to.
  auto listen = send(request(kLocalOrigin, "plugin:event|listen",
                             R"({"event":"file-drop","target":{"kind":"Any"},"handler":77})"));
  ASSERT_TRUE(listen);
  ASSERT_EQ(listen->status, 200) << listen->body;
  auto id = json::parse(listen->body).get<std::uint64_t>();

  // An emit from the page reaches the listener through an evaluated script.
  auto emitted = send(
      request(kLocalOrigin, "plugin:event|emit", R"({"event":"file-drop","payload":{"n":1}})"));
  ASSERT_TRUE(emitted);
  EXPECT_EQ(emitted->status, 200);
  pump_until_scripts(1);
  // The assertion two lines below comes with no pump, so the native emit's script is already
  // recorded when emit_event returns; "other" has no listener and adds nothing.
  bridge_->emit_event("file-drop", json{{"n", 2}});
  bridge_->emit_event("other", json{{"n", 3}});
  ASSERT_EQ(host_.scripts.size(), 2u);
  for (int n = 1; n <= 2; ++n) {
    // Each delivery passes the event name, the listener id and the payload to handler 77.
    json expected = {{"event", "file-drop"}, {"id", id}, {"payload", {{"n", n}}}};
    EXPECT_NE(host_.scripts[n - 1].second.find("__runCallback(77," + expected.dump() + ")"),
              std::string::npos)
        << host_.scripts[n - 1].second;
  }

  // A space makes the event name invalid, and the refusal lists the allowed characters.
  auto bad = send(request(kLocalOrigin, "plugin:event|listen", R"({"event":"a b","handler":1})"));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->body,
            "invalid args `event` for command `listen`: Event name must include only alphanumeric "
            "characters, "
            "`-`, `/`, `:` and `_`.");

  // After unlisten with the id from listen, a native emit of the same event evaluates nothing
  // more.
  auto unlisten = send(request(kLocalOrigin, "plugin:event|unlisten",
                               json{{"event", "file-drop"}, {"eventId", id}}.dump()));
  ASSERT_TRUE(unlisten);
  EXPECT_EQ(unlisten->status, 200);
  bridge_->emit_event("file-drop", nullptr);
  EXPECT_EQ(host_.scripts.size(), 2u);
}

TEST_F(BridgeTest, ChannelFetchHandsOutQueuedDataInOrder) {
  // Two values queued under channel id 7; the three fetches below get them in push order and then
  // null once the queue is empty, and fetches are allowed from the remote origin.
  bridge_->push_channel_data(7, json{{"part", 1}});
  bridge_->push_channel_data(7, "two");
  std::vector<std::string> answers;
  for (int i = 0; i < 3; ++i) {
    auto response = send(request(kRemoteOrigin, kChannelFetchCommand, R"({"id":7})"));
    ASSERT_TRUE(response);
    answers.push_back(response->body);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"part":1})", R"("two")", "null"}));
}

TEST_F(BridgeTest, ExtensionsGetTheirBareCommandAndGrants) {
  struct Seen {
    std::string command;
    json args;
    std::size_t grants = 0;
  };
  auto seen = std::make_shared<Seen>();
  // Registered as "opener", it records what it receives; returning nullopt for reveal_item_in_dir
  // means the extension does not handle that command.
  Extension recorder{"opener",
                     [seen](const ExtensionCall& call) -> std::optional<CommandResult> {
                       seen->command = call.command;
                       seen->args = call.args;
                       seen->grants = call.grants.size();
                       if (call.command == "reveal_item_in_dir") return std::nullopt;
                       return CommandResult(json(nullptr));
                     },
                     ""};
  auto bridge = make_bridge({recorder});
  auto opened =
      send(*bridge, request(kLocalOrigin, "plugin:opener|open_url", R"({"url":"mailto:a@b.c"})"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->status, 200);
  EXPECT_EQ(opened->body, "null");
  // The extension sees the command without its "plugin:opener|" prefix, the arguments as an
  // object, and one grant.
  EXPECT_EQ(seen->command, "open_url");
  EXPECT_EQ(seen->args, (json{{"url", "mailto:a@b.c"}}));
  EXPECT_EQ(seen->grants, 1u);

  auto unknown =
      send(*bridge, request(kLocalOrigin, "plugin:opener|reveal_item_in_dir", R"({"paths":[]})"));
  ASSERT_TRUE(unknown);
  // An unhandled command is reported as not found under its bare name.
  EXPECT_EQ(unknown->body, "Command reveal_item_in_dir not found");
}

// Records what the opener asks of the operating system; opens nothing.
class RecordingOpenerOs : public opener::OpenerOs {
 public:
  std::optional<std::string> open_target(const std::string& target,
                                         const std::optional<std::string>& program) override {
    std::lock_guard lock(mutex);
    // Records the target and, when given, " with " and the program; nullopt here is followed by a
    // 200 answer in the tests.
    opened.push_back(target + (program ? " with " + *program : ""));
    return std::nullopt;
  }
  opener::RevealResult reveal(const std::string& folder,
                              const std::vector<std::string>& items) override {
    std::lock_guard lock(mutex);
    // Records the folder and the item count; the test expects this never to run.
    revealed.push_back(folder + ":" + std::to_string(items.size()));
    return {};
  }
  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
};

// The registered opener, end to end through the bridge: the permission check first, then the
// opener's scope, then the operating system, and the answer back as the page sees it.
TEST_F(BridgeTest, OpenerExtensionAnswersThroughTheBridge) {
  auto os = std::make_shared<RecordingOpenerOs>();
  auto bridge = make_bridge({opener::make_opener_extension(os)});
  struct Case {
    std::string_view origin;
    std::string command;
    std::string body;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {kRemoteOrigin, "plugin:opener|open_url", R"({"url":"https://a/"})", 403,
       "Command plugin:opener|open_url not allowed by ACL"},
      {kLocalOrigin, "plugin:opener|open_url", R"({"url":"mailto:a@b.c"})", 200, "null"},
      {kLocalOrigin, "plugin:opener|open_url", R"({"url":"https://a/?q=1#f"})", 200, "null"},
      {kLocalOrigin, "plugin:opener|open_url", R"({"url":"HTTPS://a/"})", 500,
       "Not allowed to open url HTTPS://a/"},
      {kLocalOrigin, "plugin:opener|open_url", R"({"url":"https://a/","with":"inAppBrowser"})", 500,
       "Not allowed to open url https://a/ with inAppBrowser"},
      {kLocalOrigin, "plugin:opener|open_url", R"({"url":7})", 500,
       "invalid args `url` for command `open_url`: invalid type: number, expected a string"},
      {kLocalOrigin, "plugin:opener|open_path", R"({"path":"/tmp"})", 403,
       "Command plugin:opener|open_path not allowed by ACL"},
      {kLocalOrigin, "plugin:opener|reveal_item_in_dir", R"({"paths":["/no/such/file"]})", 500,
       "path doesn't exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " " + c.command + " " + c.body);
    auto answer = send(*bridge, request(c.origin, c.command, c.body));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, c.answer);
  }
  // Only the two allowed URLs reached the operating system, in the order sent.
  EXPECT_EQ(os->opened, (std::vector<std::string>{"mailto:a@b.c", "https://a/?q=1#f"}));
  EXPECT_TRUE(os->revealed.empty());
}

// The extension's settings are read once, at build time; settings it cannot use stop the build
// with a text that names the extension.
TEST(ExtensionHooks, ConfigurationIsReadOnceAndBadSettingsStopTheBuild) {
  // A private, editable context, because the test changes its manifest between configurations.
  AppContext with_settings = context::build_app_context(AssetTable{});
  auto os = std::make_shared<RecordingOpenerOs>();
  std::vector<Extension> extensions = {opener::make_opener_extension(os)};

  // Whether "*" reaches a hidden file shows which setting the commands run with.
  PermissionData scope;
  scope.global_scopes["opener"] = ScopeValues{{json{{"path", "/srv/*"}}}, {}};
  const SenderLabels sender{"main", "main"};
  const RequestOrigin origin{OriginKind::Local, "ombrevalline://localhost/"};
  const json args{{"path", "/srv/.hidden"}};
  auto open_hidden = [&] {
    // Calls the extension directly, skipping the bridge and its permission check.
    ExtensionCall call{"open_path", args, sender, origin, scope, {}};
    auto result = extensions[0].dispatch(call);
    return result && *result ? std::string("opened") : result->error().message;
  };

  // With no settings in the manifest, '*' matches the hidden file.
  EXPECT_TRUE(configure_extensions(extensions, with_settings));  // the program gives none
  EXPECT_EQ(open_hidden(), "opened");

  // Requiring a literal leading dot makes '*' stop at the hidden file, so the same call is
  // refused.
  with_settings.manifest.extensions["opener"] = {{"requireLiteralLeadingDot", true}};
  EXPECT_TRUE(configure_extensions(extensions, with_settings));
  EXPECT_EQ(open_hidden(), "Not allowed to open path /srv/.hidden");

  // A string where a boolean is needed makes configuration fail with a text naming the extension
  // and both types.
  with_settings.manifest.extensions["opener"] = {{"requireLiteralLeadingDot", "yes"}};
  auto refused = configure_extensions(extensions, with_settings);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "the configuration of extension \"opener\" cannot be used: the opener's "
            "requireLiteralLeadingDot is string, expected a boolean");
}

TEST(ExtensionHooks, NavigationGoesAheadUnlessAnExtensionObjects) {
  std::vector<std::string> seen;
  Extension watcher{"watcher", {}, ""};
  // Allows everything but records each request, so the test sees which navigations it was asked
  // about.
  watcher.allow_navigation = [&](const NavigationRequest& r) {
    seen.push_back(std::string(r.webview) + " " + std::string(r.url));
    return true;
  };
  watcher.on_page_load = [&](const PageLoad& load) {
    seen.push_back(std::string(load.stage == PageLoadStage::started ? "started " : "finished ") +
                   std::string(load.url));
  };
  Extension objector{"objector", {}, ""};
  // Blocks one host; placed after the watcher, so the watcher has already recorded the blocked
  // URL.
  objector.allow_navigation = [](const NavigationRequest& r) {
    return !r.url.starts_with("https://blocked.example/");
  };
  auto os = std::make_shared<RecordingOpenerOs>();
  std::vector<Extension> extensions = {opener::make_opener_extension(os), watcher, objector};

  // Navigation goes ahead only when no extension objects.
  EXPECT_TRUE(navigation_allowed(extensions, {"main", "https://a.example/"}));
  EXPECT_FALSE(navigation_allowed(extensions, {"main", "https://blocked.example/x"}));
  // The opener alone allows everything.
  EXPECT_TRUE(navigation_allowed(std::span(extensions).first(1), {"main", "file:///etc/passwd"}));
  // Only the watcher has an on_page_load hook, and it sees both stages in order.
  notify_page_load(extensions, {"main", "https://a.example/", PageLoadStage::started});
  notify_page_load(extensions, {"main", "https://a.example/", PageLoadStage::finished});
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "main https://a.example/", "main https://blocked.example/x",
                      "started https://a.example/", "finished https://a.example/"}));
}

TEST(PathLogic, FollowsPosixRules) {
  struct Case {
    std::string input;
    std::string normalized, dir, base, ext;
  };
  // Normalize collapses "..", "." and double slashes but keeps a trailing slash; dirname and
  // basename work on the raw text, so "/a/b/../c/./d.txt" has dirname "/a/b/../c/.". An empty path
  // normalizes to "." and a leading dot alone is no extension.
  const std::vector<Case> cases = {
      {"/a/b/../c/./d.txt", "/a/c/d.txt", "/a/b/../c/.", "d.txt", ".txt"},
      {"a//b/", "a/b/", "a", "b", ""},
      {"../../x", "../../x", "../..", "x", ""},
      {"/..", "/", "/", "..", ""},
      {"/", "/", "/", "", ""},
      {"", ".", ".", "", ""},
      {".profile", ".profile", ".", ".profile", ""},
      {"a/b.tar.gz", "a/b.tar.gz", "a", "b.tar.gz", ".gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(path_logic::normalize(c.input), c.normalized);
    EXPECT_EQ(path_logic::dirname(c.input), c.dir);
    EXPECT_EQ(path_logic::basename(c.input), c.base);
    EXPECT_EQ(path_logic::extname(c.input), c.ext);
  }
  // A matching suffix is stripped from the basename.
  EXPECT_EQ(path_logic::basename("/a/b.txt", ".txt"), "b");
  // Join skips empty parts and normalizes: "a/../b/c/" becomes "b/c/"; no parts give ".".
  EXPECT_EQ(path_logic::join({"a", "", "../b", "c/"}), "b/c/");
  EXPECT_EQ(path_logic::join({}), ".");
  // Resolve goes back to the last absolute part, so "x" is dropped; "/etc/../usr/lib" then becomes
  // "/usr/lib" without the trailing slash.
  EXPECT_EQ(path_logic::resolve({"x", "/etc", "../usr/", "lib"}, "/home"), "/usr/lib");
  // With only relative parts the given working folder is the base, and "x/.." cancels out.
  EXPECT_EQ(path_logic::resolve({"x/.."}, "/home/u"), "/home/u");
}

// The page scripts run under node with a stand-in window: they must load without throwing in any
// order-respecting document, and the transport, link interception and drag regions must act.
TEST(PageStartScripts, RunUnderAJavaScriptEngine) {
  // Skipped, not failed, when node cannot run.
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  PageScriptOptions options;
  options.bridge_key = std::string(kKey);
  options.message_channel = "window.webkit.messageHandlers.ovIpc";
  options.extension_scripts = {std::string(opener::link_interception_script())};
  auto scripts = page_start_scripts(options);

  // The process id keeps parallel test runs from sharing a folder.
  auto dir =
      std::filesystem::temp_directory_path() / ("ov-page-scripts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Names start at 10, so every one has two digits and sorting them by name keeps script order
    // for up to 90 scripts.
    std::ofstream(dir / (std::to_string(10 + i) + ".js")) << scripts[i];
  }
  // The checker's path comes from OV_PAGE_SCRIPT_CHECK, the key is passed in quotes, and stderr is
  // merged so a failure shows node's messages.
  std::string command = "node " + std::string(OV_PAGE_SCRIPT_CHECK) + " " + dir.string() + " '" +
                        std::string(kKey) + "' 2>&1";
  std::string output;
  int status = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // Zero only when node exits with status 0; status stays -1 if popen failed.
    status = pclose(pipe);
  }
  // Removed before the check, so a failing run leaves no files behind.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
}

// Where the local content shares its scheme with the web (http on Windows), only the exact
// local origin is local: other hosts, look-alike hosts, other schemes and ports are remote.
TEST_F(BridgeTest, LocalOriginsAreMatchedByWholeOrigin) {
  BridgeOptions options;
  // An exact local origin replaces the local scheme; the cases show the host compared without
  // case, while scheme, port and every other host are remote.
  options.local_origins = {"http://ombrevalline.localhost"};
  // A separate bridge on the fixture's host, built with these options rather than make_bridge's.
  Bridge bridge(context(), std::string(kKey), {}, host_, options);
  const std::vector<std::pair<std::string_view, int>> cases = {
      {"http://ombrevalline.localhost", 200},
      {"http://OMBREVALLINE.localhost", 200},
      {"http://evil.example", 403},
      {"http://ombrevalline.localhost.evil.example", 403},
      {"http://evil.ombrevalline.localhost", 403},
      {"https://ombrevalline.localhost", 403},
      {"http://ombrevalline.localhost:8080", 403},
      {"ombrevalline://localhost", 403},
  };
  for (const auto& [origin, status] : cases) {
    auto response = send(bridge, request(origin, "plugin:window|title"));
    ASSERT_TRUE(response) << origin;
    EXPECT_EQ(response->status, status) << origin;
  }
}

}  // namespace
}  // namespace ov
