/*
 * Tests answer_local_request, which answers requests under the app's custom local origin from an
 * AssetTable of brotli-compressed files. The tests pin the status, the exact header set, the body
 * bytes and the Access-Control-Allow-Origin value derived from the URL that created the view. They
 * use three kinds of table: the build's content table, a hand-built table whose bodies end with
 * their own keys so the chosen file can be read back, and damaged streams that force the error
 * answer.
 */
#include "shell/core/local_origin.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ov_content_test_assets.h"

namespace ov {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The origin passed to almost every call; most cases also give kSiteCreation as the creating URL.
constexpr std::string_view kOrigin = "ombrevalline://localhost";
constexpr std::string_view kSiteCreation = "https://ombrevalline.us/";

std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compresses at quality 11 with a 22-bit window in text mode; the buffer starts at the encoder's
// worst-case size and is shrunk to the size actually written.
Bytes brotli(std::string_view text) {
  Bytes out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// Returns a marker for a missing header, so an absent header and an empty value can be told apart
// in one EXPECT_EQ.
std::string header_or_absent(const LocalAnswer& answer, std::string_view name) {
  const std::string* value = answer.header(name);
  return value ? *value : "<absent>";
}

// Every path under the local origin, however odd, gets the local page: the table holds nothing
// else, and the last candidate is always "index.html". Nothing can reach outside the table.
TEST(LocalOrigin, EveryRequestGetsTheLocalPage) {
  // The content table holds only the local page, so traversal attempts, encoded separators,
  // backslashes and malformed percent escapes all end at index.html.
  const AssetTable table = test::content_test_assets();
  const std::string page = read_file(OV_TEST_LOCAL_PAGE);
  const std::string o(kOrigin);
  const struct {
    std::string url;
    std::string_view creation_url;
    std::string_view allow_origin;
  } cases[] = {
      {o, kSiteCreation, "https://ombrevalline.us"},
      {o + "/", kSiteCreation, "https://ombrevalline.us"},
      {o + "/index.html", kSiteCreation, "https://ombrevalline.us"},
      {o + "/index", kSiteCreation, "https://ombrevalline.us"},
      {o + "/index.html?x=1#y", kSiteCreation, "https://ombrevalline.us"},
      {o + "?#", kSiteCreation, "https://ombrevalline.us"},
      {o + "/assets/css/site.css", kSiteCreation, "https://ombrevalline.us"},
      {o + "/%69ndex.html", kSiteCreation, "https://ombrevalline.us"},
      {o + "/../index.html", kSiteCreation, "https://ombrevalline.us"},
      {o + "/..%2f..%2fetc/passwd", kSiteCreation, "https://ombrevalline.us"},
      {o + "/..\\..\\windows\\win.ini", kSiteCreation, "https://ombrevalline.us"},
      {o + "/./index.html", kSiteCreation, "https://ombrevalline.us"},
      {o + "/%2e%2e/", kSiteCreation, "https://ombrevalline.us"},
      {o + "/%ff%fe%c0%af.html", kSiteCreation, "https://ombrevalline.us"},
      {o + "/100%/%zz/%", kSiteCreation, "https://ombrevalline.us"},
      {o + "//////", kSiteCreation, "https://ombrevalline.us"},
      // Not under the local origin at all: an empty path, so the page.
      {"https://elsewhere.example/secret.txt", kSiteCreation, "https://ombrevalline.us"},
      {o + "ile/index.html", kSiteCreation, "https://ombrevalline.us"},
      // The allowed origin is the creating URL's, with its port when not the default.
      {o + "/", "http://127.0.0.1:8123/a?b#c", "http://127.0.0.1:8123"},
      {o + "/", "https://ombrevalline.us:443/deep/path", "https://ombrevalline.us"},
      {o + "/", "https://Example.COM:8443", "https://example.com:8443"},
      {o + "/", "not a url", "null"},
  };
  // Each answer must carry exactly two headers, Content-Type and Access-Control-Allow-Origin, and
  // no Content-Security-Policy.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " created on " + std::string(c.creation_url));
    // The allowed origin is the creating URL's scheme, lowercased host and any non-default port: a
    // capitalised host comes back in lower case, an explicit 443 on https is dropped, and text
    // that does not parse as a URL gives the string null.
    const LocalAnswer answer = answer_local_request(table, c.url, kOrigin, c.creation_url);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(header_or_absent(answer, "Content-Type"), "text/html");
    EXPECT_EQ(header_or_absent(answer, "Access-Control-Allow-Origin"), c.allow_origin);
    EXPECT_EQ(header_or_absent(answer, "Content-Security-Policy"), "<absent>");
    EXPECT_EQ(answer.headers.size(), 2u);
    EXPECT_TRUE(text_of(answer.body) == page);
  }
}

// A local origin given with a trailing "/" names the same origin.
TEST(LocalOrigin, OriginWithTrailingSlash) {
  const AssetTable table = test::content_test_assets();
  // The path here is /index, which has no exact key, so the page also comes back through the
  // candidate list.
  const LocalAnswer answer = answer_local_request(table, "ombrevalline://localhost/index",
                                                  "ombrevalline://localhost/", kSiteCreation);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(text_of(answer.body), read_file(OV_TEST_LOCAL_PAGE));
}

// The page as served: its texts, its one active element and its line endings.
TEST(LocalOrigin, ServedPageContent) {
  // Uses a bare origin with no path, which resolves to the page.
  const LocalAnswer answer = answer_local_request(test::content_test_assets(), std::string(kOrigin),
                                                  kOrigin, kSiteCreation);
  ASSERT_EQ(answer.status, 200);
  const std::string page = text_of(answer.body);
  // The doctype must be the very first bytes, followed by CRLF.
  EXPECT_TRUE(page.starts_with("<!doctype html>\r\n"));
  EXPECT_FALSE(page.starts_with("\xEF\xBB\xBF"));
  // The reconnect button's target comes from OV_TEST_SITE_URL, so the page served is the test
  // build's copy, not the release one.
  const std::string expected_texts[] = {
      "<html lang=\"zh-CN\">",
      "<meta charset=\"UTF-8\"",
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"",
      "<title>Ombrevalline</title>",
      "<h1>Ombrevalline</h1>",
      "正在连接 Ombrevalline\u2026",
      "若长时间无响应,请检查网络后重试\u3002",
      ">重新连接</button>",
      std::string("onclick=\"location.href='") + OV_TEST_SITE_URL + "'\"",
      "background: #0b1020;",
      "background: #4f46e5;",
  };
  for (const std::string& text : expected_texts) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(page.find("ombrevalline.us"), std::string::npos) << "production URL left in the page";
  // No script elements, so the button's onclick is the page's only active code.
  EXPECT_EQ(page.find("<script"), std::string::npos);

  // Each LF must follow a CR and each CR must precede an LF, so the page uses CRLF line endings
  // throughout; an LF at byte 0 fails as well.
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\n') {
      ASSERT_TRUE(i > 0 && page[i - 1] == '\r') << "bare LF at byte " << i;
    }
    if (page[i] == '\r') {
      ASSERT_TRUE(i + 1 < page.size() && page[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
  EXPECT_TRUE(page.ends_with("</html>\r\n"));
}

// Resolution and media types over a table of several files; each file's body is its own key.
TEST(LocalOrigin, ResolvesCandidatesAndMediaTypes) {
  // Includes a UTF-8 file name with an upper-case extension, to test percent-decoding and
  // extension matching together.
  const std::vector<std::string> keys = {
      "/about.html",      "/assets/app.js", "/blob.bin",     "/caf\xC3\xA9.TXT", "/data.json",
      "/docs/index.html", "/img/logo.svg",  "/img/shot.png", "/index.html",      "/notes.txt",
  };
  std::vector<Bytes> streams;
  std::vector<AssetEntry> entries;
  for (const std::string& key : keys) {
    // Each body is its own key, so ends_with(key) shows which entry answered; four entries get a
    // prefix to test how the media type is chosen from the content.
    std::string contents = key;
    // A PNG signature in front, so the content and the .png extension agree.
    if (key == "/img/shot.png") contents = "\x89PNG\r\n\x1A\n" + key;
    if (key == "/img/logo.svg") contents = "<!doctype html>" + key;  // an .svg is never sniffed
    if (key == "/blob.bin") contents = "  <!DOCTYPE HTML>" + key;    // content beats extension
    if (key == "/notes.txt") contents = "<!doctype htmlx>" + key;    // not a doctype: extension
    streams.push_back(brotli(contents));
  }
  for (std::size_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i], streams[i]});
  const AssetTable table(entries);

  const std::string o(kOrigin);
  // A path without an extension tries the same name with .html and then its index.html; a trailing
  // slash, a query, doubled slashes, a backslash and %2f do not change which key is found; the
  // extension's case does not matter, so .TXT gives text/plain.
  const struct {
    std::string path;
    std::string_view key;
    std::string_view type;
  } cases[] = {
      {"/about", "/about.html", "text/html"},
      {"/about/", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets\\app.js", "/assets/app.js", "text/javascript"},
      {"//assets//app.js?v=3", "/assets/app.js", "text/javascript"},
      {"/assets%2fapp.js", "/assets/app.js", "text/javascript"},
      {"/data.json", "/data.json", "application/json"},
      {"/caf%C3%A9.TXT", "/caf\xC3\xA9.TXT", "text/plain"},
      {"/img/logo.svg", "/img/logo.svg", "image/svg+xml"},
      {"/img/shot.png", "/img/shot.png", "image/png"},
      {"/blob.bin", "/blob.bin", "text/html"},
      {"/notes.txt", "/notes.txt", "text/plain"},
      // Case matters; the fallback's type comes from the file found, not the path asked for.
      {"/Index.html", "/index.html", "text/html"},
      {"/missing", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const LocalAnswer answer = answer_local_request(table, o + c.path, kOrigin, kSiteCreation);
    EXPECT_EQ(answer.status, 200);
    // A body that ends with the expected key proves which table entry was served.
    EXPECT_TRUE(text_of(answer.body).ends_with(c.key));
    EXPECT_EQ(header_or_absent(answer, "Content-Type"), c.type);
  }
}

// With the page damaged no candidate yields bytes: 500, naming the path as decoded.
TEST(LocalOrigin, DamagedTableAnswersAssetNotFound) {
  // A valid compressed page from which the truncated case is cut.
  const Bytes good = brotli(read_file(OV_TEST_LOCAL_PAGE));
  // garbage is not a brotli stream at all; truncated drops the last 8 bytes of a valid stream, so
  // decompression fails partway.
  const struct {
    const char* name;
    Bytes stream;
  } damages[] = {
      {"garbage", Bytes{'n', 'o', 't', ' ', 'b', 'r', 'o', 't', 'l', 'i'}},
      {"truncated", Bytes(good.begin(), good.end() - 8)},
  };
  const std::string o(kOrigin);
  // The path named in the message is the request path with its leading slash, query, fragment and
  // trailing slash removed, then percent-decoded without normalising. Escapes that are not two hex
  // digits stay literal, and decoded bytes that are not valid UTF-8 become replacement sequences:
  // one for %e4%b8, two for %c0%af, four for %f4%90%80%80. An empty path, as for a URL outside the
  // origin, is reported as index.html.
  const struct {
    std::string url;
    std::string path;
  } requests[] = {
      {o, "index.html"},
      {o + "/", "index.html"},
      {o + "/index.html?x=1#y", "index.html"},
      {o + "/a/b/?q=1", "a/b"},
      {o + "//a", "/a"},
      {o + "/%2e%2e/x", "../x"},
      {o + "/a%zz/b%2/c%", "a%zz/b%2/c%"},
      {o + "/%e4%b8%ad", "\xE4\xB8\xAD"},
      {o + "/%ff", "\xEF\xBF\xBD"},
      {o + "/%e4%b8", "\xEF\xBF\xBD"},
      {o + "/%c0%af", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {o + "/%ed%a0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {o + "/%f4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"https://elsewhere.example/x", "index.html"},
  };
  for (const auto& damage : damages) {
    // The table holds only the damaged index.html, so no candidate can give bytes.
    const AssetEntry entries[] = {{"/index.html", damage.stream}};
    const AssetTable table(entries);
    for (const auto& request : requests) {
      SCOPED_TRACE(std::string(damage.name) + ": " + request.url);
      const LocalAnswer answer =
          answer_local_request(table, request.url, kOrigin, "http://127.0.0.1:8123/");
      EXPECT_EQ(answer.status, 500);
      EXPECT_EQ(header_or_absent(answer, "Content-Type"), "text/plain");
      // The error answer still carries the allowed origin taken from the creating URL.
      EXPECT_EQ(header_or_absent(answer, "Access-Control-Allow-Origin"), "http://127.0.0.1:8123");
      EXPECT_EQ(header_or_absent(answer, "Content-Security-Policy"), "<absent>");
      EXPECT_EQ(text_of(answer.body), "asset not found: " + request.path);
    }
  }
}

}  // namespace
}  // namespace ov
