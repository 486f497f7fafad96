// Micro-benchmarks of the portable core's per-request and per-start work: the permission check
// of every bridge request, the local origin's answer (with its decompression) for the local page,
// parsing the site URL at every start, and writing a bridge key as Z85. The asset table is the
// production one (the local page made for the production site URL).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "context/permission_manifests.h"
#include "ov_bench_production_assets.h"
#include "shell/core/local_origin.h"
#include "shell/core/permissions.h"
#include "shell/core/url.h"
#include "shell/core/z85.h"

namespace {

// Prefix of every URL that answer_local builds, and the local origin it passes on; with the empty
// path the request is this origin alone.
constexpr std::string_view kLocalOrigin = "ombrevalline://localhost";
// Set by the build to the site URL the production asset table was made for, so local answers and
// URL parses use the production value.
constexpr std::string_view kSiteUrl = OV_BENCH_PRODUCTION_SITE_URL;

// Function-local static: the manifests are resolved once, on the first access-check benchmark, so
// that cost stays out of every timed loop and all check cases share one copy.
const ov::PermissionData& permission_data() {
  static const ov::PermissionData data = ov::context::build_permission_data();
  return data;
}

struct CheckCase {
  const char* name;
  std::string_view command;
  std::string_view window;
  ov::OriginKind origin;
  ov::AccessDecision::Outcome expected;
};

constexpr ov::OriginKind kLocal = ov::OriginKind::Local;
constexpr ov::OriginKind kRemote = ov::OriginKind::Remote;
using Outcome = ov::AccessDecision::Outcome;

// The expectations follow the one capability built in permission_manifests.cpp: only window main,
// only local origins, and a window default set that includes title but not close. The remote cases
// other than the exempt one, and the window named other, lie outside it; the channel fetch command
// is expected to be exempt even from a remote page.
const CheckCase kCheckCases[] = {
    {"admitted/local/window_title", "plugin:window|title", "main", kLocal, Outcome::Admitted},
    {"admitted/local/app_version", "plugin:app|version", "main", kLocal, Outcome::Admitted},
    {"refused/remote/window_title", "plugin:window|title", "main", kRemote, Outcome::Refused},
    {"refused/remote/open_url", "plugin:opener|open_url", "main", kRemote, Outcome::Refused},
    {"refused/local/other_window", "plugin:window|title", "other", kLocal, Outcome::Refused},
    {"refused/local/not_granted", "plugin:window|close", "main", kLocal, Outcome::Refused},
    {"unknown/remote/plugin_name", "plugin:nothing|here", "main", kRemote, Outcome::Refused},
    {"unknown/remote/unprefixed", "hello", "main", kRemote, Outcome::Refused},
    {"unknown/local/unprefixed", "hello", "main", kLocal, Outcome::NotFound},
    {"exempt/remote/channel_fetch", ov::kChannelFetchCommand, "main", kRemote, Outcome::Exempt},
};

// The request is built once, outside the loop, with the webview label equal to the window label.
// The outcome is checked once before timing; a mismatch skips with an error instead of timing some
// other path through the check.
void check_access(benchmark::State& state, const CheckCase& c) {
  const ov::PermissionData& data = permission_data();
  ov::CommandRequest request;
  request.command = c.command;
  request.window_label = c.window;
  request.webview_label = c.window;
  request.origin.kind = c.origin;
  // The page URL is picked to agree with the origin kind: the local index page for Local, an https
  // page for Remote.
  request.origin.url =
      c.origin == kLocal ? "ombrevalline://localhost/index.html" : "https://ombrevalline.us/app";
  if (ov::check_access(data, request).outcome != c.expected) {
    state.SkipWithError("the check gave another outcome than expected");
    return;
  }
  for (auto _ : state) {
    ov::AccessDecision decision = ov::check_access(data, request);
    benchmark::DoNotOptimize(decision);
  }
}

void classify_origin(benchmark::State& state, std::string_view page_url) {
  const std::string_view schemes[] = {"ombrevalline"};
  for (auto _ : state) {
    ov::RequestOrigin origin = ov::classify_origin(page_url, schemes);
    benchmark::DoNotOptimize(origin);
  }
}

// bytes keeps the body size of the last answer, and throughput is iterations times that size, e.g.
// 1000 iterations of a 2048-byte body report 2048000 bytes. An empty body is reported as an error
// after the loop rather than as zero throughput.
void answer_local(benchmark::State& state, std::string path) {
  const ov::AssetTable table = ov::bench::production_assets();
  const std::string url = std::string(kLocalOrigin) + path;
  std::size_t bytes = 0;
  for (auto _ : state) {
    ov::LocalAnswer answer = ov::answer_local_request(table, url, kLocalOrigin, kSiteUrl);
    bytes = answer.body.size();
    benchmark::DoNotOptimize(answer);
  }
  if (bytes == 0) state.SkipWithError("empty answer");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Times the lookup of /index.html alone, to set against the answer_local_request cases.
void asset_lookup(benchmark::State& state) {
  const ov::AssetTable table = ov::bench::production_assets();
  for (auto _ : state) {
    auto contents = table.get("/index.html");
    benchmark::DoNotOptimize(contents);
  }
}

void parse_url(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    auto url = ov::Url::parse(text);
    benchmark::DoNotOptimize(url);
  }
}

// Subtracting url/parse_site_url from this case leaves the cost of href; a failed parse yields an
// empty string.
void parse_and_serialise_url(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    auto url = ov::Url::parse(text);
    std::string href = url ? url->href() : std::string();
    benchmark::DoNotOptimize(href);
  }
}

// Repeatable key bytes: byte i is i*37+11 truncated to 8 bits, so byte 0 is 11, byte 1 is 48 and
// byte 15 is 566 - 512 = 54.
std::array<std::uint8_t, 16> sample_key_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

void z85_bridge_key(benchmark::State& state) {
  const auto bytes = sample_key_bytes();
  for (auto _ : state) {
    std::string key = ov::make_bridge_key(bytes);
    benchmark::DoNotOptimize(key);
  }
}

// Decodes what make_bridge_key gave for the same sample bytes, so both directions use one key.
void z85_decode_key(benchmark::State& state) {
  const std::string key = ov::make_bridge_key(sample_key_bytes());
  for (auto _ : state) {
    auto bytes = ov::z85_decode(key);
    benchmark::DoNotOptimize(bytes);
  }
}

void bridge_key_compare(benchmark::State& state) {
  const std::string key = ov::make_bridge_key(sample_key_bytes());
  std::string forged = key;
  // Only the last character changes (A becomes B, anything else becomes A), so the two keys first
  // differ at their final position.
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  for (auto _ : state) {
    bool same = ov::bridge_key_matches(key, forged);
    benchmark::DoNotOptimize(same);
  }
}

void register_all() {
  for (const CheckCase& c : kCheckCases) {
    benchmark::RegisterBenchmark((std::string("check_access/") + c.name).c_str(), check_access, c);
  }
  benchmark::RegisterBenchmark("classify_origin/local", classify_origin,
                               "ombrevalline://localhost/index.html");
  benchmark::RegisterBenchmark("classify_origin/remote", classify_origin,
                               "https://ombrevalline.us/app?x=1");
  benchmark::RegisterBenchmark("asset_table/get_index_html", asset_lookup);
  // Paths appended to the local origin: the bare origin, a plain file, that file with query and
  // fragment, a percent-encoded form (%69 is i, so it spells /index.html) and a deeper path
  // labelled missing.
  const std::pair<const char*, const char*> paths[] = {
      {"bare_origin", ""},
      {"index_html", "/index.html"},
      {"query_and_fragment", "/index.html?x=1#top"},
      {"percent_encoded", "/%69ndex.html"},
      {"deep_missing_path", "/assets/css/app.css"},
  };
  for (const auto& [name, path] : paths) {
    benchmark::RegisterBenchmark((std::string("answer_local_request/") + name).c_str(),
                                 answer_local, std::string(path));
  }
  benchmark::RegisterBenchmark("url/parse_site_url", parse_url, kSiteUrl);
  benchmark::RegisterBenchmark("url/parse_and_href_site_url", parse_and_serialise_url, kSiteUrl);
  benchmark::RegisterBenchmark("url/parse_idn_site_url", parse_url,
                               "https://ombrévalline.example/app/?q=1#x");
  benchmark::RegisterBenchmark("z85/bridge_key_encode", z85_bridge_key);
  benchmark::RegisterBenchmark("z85/bridge_key_decode", z85_decode_key);
  benchmark::RegisterBenchmark("bridge_key/compare_wrong", bridge_key_compare);
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  // Flags left over after Initialize has taken its own make the program exit with 1 before any
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
