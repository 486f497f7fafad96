#include "shell/core/url.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace ov {
namespace {

// Cases of the shared conformance data where libidn2, which follows IDNA2008 more strictly than
// UTS #46, decides differently from the URL Standard. Each entry says why.
const std::set<std::string> kIdnaDifferences = {
    // U+2603 SNOWMAN is valid under UTS #46 but DISALLOWED under IDNA2008, so libidn2 refuses
    // the name where the URL Standard gives "xn--n3h".
    "ftp://%e2%98%83",
    "https://%e2%98%83",
};

std::string escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Compares one parsed URL with the expected getters; returns the differences, "" when none.
std::string differences(const Url& url, const nlohmann::json& expected) {
  const std::pair<const char*, std::string> actual[] = {
      {"href", url.href()},         {"origin", url.origin()},     {"protocol", url.protocol()},
      {"username", url.username()}, {"password", url.password()}, {"host", url.host()},
      {"hostname", url.hostname()}, {"port", url.port()},         {"pathname", url.pathname()},
      {"search", url.search()},     {"hash", url.hash()},
  };
  std::string out;
  for (const auto& [name, value] : actual) {
    if (!expected.contains(name)) continue;  // origin is not given for every case
    const std::string want = expected[name].get<std::string>();
    if (value != want)
      out +=
          std::string(" ") + name + "=\"" + escaped(value) + "\" want \"" + escaped(want) + "\";";
  }
  return out;
}

TEST(UrlConformance, EveryCaseOfTheSharedDataMatches) {
  std::ifstream file(std::string(OV_TEST_DATA_DIR) + "/urltestdata.json");
  ASSERT_TRUE(file) << "cannot open urltestdata.json under " << OV_TEST_DATA_DIR;
  const auto cases = nlohmann::json::parse(file);

  std::string report;
  int checked = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // comment line
    const std::string input = c["input"].get<std::string>();
    if (kIdnaDifferences.count(input)) continue;
    const std::string label = "\"" + escaped(input) + "\"";
    ++checked;

    std::optional<Expected<Url>> base;
    if (c.contains("base") && !c["base"].is_null()) {
      base.emplace(Url::parse(c["base"].get<std::string>()));
      if (!base->has_value()) {
        report += label + ": base does not parse\n";
        continue;
      }
    }
    const auto url = Url::parse(input, base ? &base->value() : nullptr);
    if (c.value("failure", false)) {
      if (url) report += label + ": parsed as \"" + escaped(url->href()) + "\", want failure\n";
      continue;
    }
    if (!url) {
      report += label + ": fails (" + url.error().message + "), want \"" +
                escaped(c["href"].get<std::string>()) + "\"\n";
      continue;
    }
    if (auto diff = differences(*url, c); !diff.empty()) report += label + ":" + diff + "\n";
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(report.empty()) << "mismatching cases, one a line:\n" << report;
}

// URLs this program itself parses and compares.
TEST(Url, AddressesOfThisProgram) {
  struct Case {
    const char* input;
    const char* href;
    const char* origin;
    const char* host;
    const char* port;
    const char* pathname;
    const char* search;
    const char* hash;
  };
  const Case cases[] = {
      // The site URL: an HTTPS root with a tuple origin.
      {"https://ombrevalline.us/", "https://ombrevalline.us/", "https://ombrevalline.us",
       "ombrevalline.us", "", "/", "", ""},
      // Written sloppily, it still names the same root; the default port is dropped.
      {"  HTTPS://OmbreValline.US:443  ", "https://ombrevalline.us/", "https://ombrevalline.us",
       "ombrevalline.us", "", "/", "", ""},
      // The local content scheme is not special: its origin is opaque, so never equal to a site.
      {"ombrevalline://localhost/index.html", "ombrevalline://localhost/index.html", "null",
       "localhost", "", "/index.html", "", ""},
      {"http://127.0.0.1:8080/x?y#z", "http://127.0.0.1:8080/x?y#z", "http://127.0.0.1:8080",
       "127.0.0.1:8080", "8080", "/x", "?y", "#z"},
      // Hex and short forms of an IPv4 address name the same loopback host.
      {"http://0x7f.1:8080/", "http://127.0.0.1:8080/", "http://127.0.0.1:8080", "127.0.0.1:8080",
       "8080", "/", "", ""},
      {"mailto:someone@example.com", "mailto:someone@example.com", "null", "", "",
       "someone@example.com", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->origin(), c.origin);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->pathname(), c.pathname);
    EXPECT_EQ(url->search(), c.search);
    EXPECT_EQ(url->hash(), c.hash);
  }
}

TEST(Url, ResolvesAgainstTheSiteUrl) {
  const auto site = Url::parse("https://ombrevalline.us/");
  ASSERT_TRUE(site);
  const std::pair<const char*, const char*> cases[] = {
      {"/account/../help?q=a b", "https://ombrevalline.us/help?q=a%20b"},
      {"//cdn.ombrevalline.us/app.js", "https://cdn.ombrevalline.us/app.js"},
      {"#top", "https://ombrevalline.us/#top"},
      {"mailto:help@ombrevalline.us", "mailto:help@ombrevalline.us"},
  };
  for (const auto& [input, href] : cases) {
    const auto url = Url::parse(input, &*site);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->href(), href) << input;
  }
}

TEST(Url, RejectsWhatIsNotAnAbsoluteUrl) {
  const char* const cases[] = {
      "",                                // nothing
      "ombrevalline.us",                 // no scheme and no base
      "https://",                        // special scheme without a host
      "https://ombrevalline.us:65536/",  // port out of range
      "https://ombre valline.us/",       // forbidden code point in a host
      "https://[::1/",                   // unclosed IPv6 address
      "https://256.256.256.256/",        // IPv4 part out of range
  };
  for (const char* input : cases) EXPECT_FALSE(Url::parse(input)) << input;
}

TEST(Url, InvalidUtf8CountsAsReplacementCharacters) {
  // A broken sequence in a path is encoded as U+FFFD; in a host it is a disallowed code point.
  const auto path = Url::parse("https://ombrevalline.us/\xC3\x28\xED\xA0\x80");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->pathname(), "/%EF%BF%BD(%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(Url::parse("https://ombre\xFFvalline.us/"));
  EXPECT_FALSE(Url::parse(std::string("https://a%00b/")));
}

// Arbitrary input never crashes, and whatever parses serialises to a fixed point: parsing the
// href again gives the same href.
TEST(Url, ArbitraryInputParsesToAStableHrefOrFails) {
  const std::string alphabet =
      std::string("aAxX09:/\\?#@[].%2eE%3A -|\t\n", 28) + std::string("\0\x7F\xC3\xA9\xFF", 5);
  std::mt19937 random(1234);
  const auto base = Url::parse("https://user:pw@ombrevalline.us:8443/a/b?c#d");
  const auto file_base = Url::parse("file:///C:/dir/file");
  ASSERT_TRUE(base && file_base);
  const std::string prefixes[] = {"", "https:", "http://", "file:", "file:///", "sc:", "sc://"};
  std::string report;
  for (int i = 0; i < 20000; ++i) {
    std::string input = prefixes[random() % std::size(prefixes)];
    const std::size_t length = random() % 16;
    for (std::size_t k = 0; k < length; ++k) input += alphabet[random() % alphabet.size()];
    const Url* bases[] = {nullptr, &*base, &*file_base};
    const auto url = Url::parse(input, bases[i % 3]);
    if (!url) continue;
    const auto again = Url::parse(url->href());
    if (!again || again->href() != url->href())
      report += "\"" + escaped(input) + "\" -> \"" + escaped(url->href()) + "\"\n";
  }
  EXPECT_TRUE(report.empty()) << "inputs whose href does not parse to itself:\n" << report;
  const std::string huge(1 << 20, 'a');
  EXPECT_TRUE(Url::parse("https://ombrevalline.us/" + huge));
}

}  // namespace
}  // namespace ov
