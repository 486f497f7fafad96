#include "shell/core/asset_table.h"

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

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes brotli(const Bytes& data) {
  Bytes out(BrotliEncoderMaxCompressedSize(data.size()));
  std::size_t size = out.size();
  // A low quality keeps the test quick; the stream format is the same.
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(), data.data(), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compresses well (so the output buffer must grow far past the compressed size) but not to
// nothing: a pattern with some noise in it.
Bytes large_contents() {
  Bytes data(1024 * 1024);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < data.size(); ++i) {
    state = state * 1103515245 + 12345;
    data[i] = static_cast<std::uint8_t>((i % 251) ^ ((state >> 24) & 0x3));
  }
  return data;
}

// A table built in the test, holding its compressed streams.
struct Fixture {
  std::vector<std::string> keys;
  std::vector<Bytes> streams;
  std::vector<AssetEntry> entries;

  // `files` must come in key order, as the generator emits them.
  Fixture(std::vector<std::pair<std::string, Bytes>> files) {
    for (auto& [key, stream] : files) {
      keys.push_back(key);
      streams.push_back(std::move(stream));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i], streams[i]});
  }
  AssetTable table() const { return AssetTable(entries); }
};

TEST(AssetTable, LooksUpExactKeysAndDecompressesWholeFiles) {
  const Bytes large = large_contents();
  const Fixture fixture({
      {"/a/deep/style.css", brotli(bytes_of("body { color: red }"))},
      {"/big.bin", brotli(large)},
      {"/empty.txt", brotli({})},
      {"/index.html", brotli(bytes_of("<!doctype html><p>hi</p>"))},
  });
  const AssetTable table = fixture.table();

  const struct {
    std::string_view key;
    std::optional<Bytes> expected;
  } cases[] = {
      {"/index.html", bytes_of("<!doctype html><p>hi</p>")},
      {"/a/deep/style.css", bytes_of("body { color: red }")},
      {"/empty.txt", Bytes{}},
      {"/big.bin", large},
      // Keys match byte for byte only.
      {"/Index.html", std::nullopt},
      {"/index.htm", std::nullopt},
      {"/index.html/", std::nullopt},
      {"index.html", std::nullopt},
      {"/a/deep", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"/zzz", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = table.get(c.key);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.key;
    if (got) {
      EXPECT_TRUE(*got == *c.expected) << c.key;
    }
  }
  EXPECT_FALSE(AssetTable().get("/index.html"));
}

TEST(AssetTable, DamagedStreamsYieldNothing) {
  const Bytes good = brotli(bytes_of(std::string(5000, 'x') + "<!doctype html>"));
  const Bytes truncated(good.begin(), good.begin() + good.size() / 2);
  Bytes trailing = good;
  trailing.push_back(0x00);
  const struct {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"garbage", bytes_of("this is not a brotli stream at all")},
      {"truncated", truncated},
      {"cut to one byte", Bytes(good.begin(), good.begin() + 1)},
      {"empty", {}},
      {"stray bytes after the stream", trailing},
  };
  for (const auto& c : cases) {
    const Fixture fixture({{"/index.html", c.stream}});
    EXPECT_FALSE(fixture.table().get("/index.html")) << c.name;
    int visited = 0;
    fixture.table().for_each([&](std::string_view, std::span<const std::uint8_t>) { ++visited; });
    EXPECT_EQ(visited, 0) << c.name;
  }
}

TEST(AssetTable, EnumeratesIntactEntriesInKeyOrder) {
  const Fixture fixture({
      {"/a.txt", brotli(bytes_of("A"))},
      {"/b.txt", bytes_of("damaged")},
      {"/c/d.txt", brotli(bytes_of("D"))},
  });
  std::vector<std::pair<std::string, std::string>> seen;
  fixture.table().for_each([&](std::string_view key, std::span<const std::uint8_t> contents) {
    seen.emplace_back(key, std::string(contents.begin(), contents.end()));
  });
  const std::vector<std::pair<std::string, std::string>> expected{{"/a.txt", "A"},
                                                                  {"/c/d.txt", "D"}};
  EXPECT_EQ(seen, expected);
}

TEST(AssetTable, CspHashesJoinGlobalAndPageHashes) {
  static constexpr std::string_view kGlobal[] = {"'sha256-g1'", "'sha256-g2'"};
  static constexpr std::string_view kPage[] = {"'sha256-p'"};
  static constexpr PageCspHashes kPages[] = {{"/index.html", kPage}};
  const AssetTable table({}, kGlobal, kPages);
  EXPECT_EQ(table.csp_hashes("/index.html"),
            (std::vector<std::string_view>{"'sha256-g1'", "'sha256-g2'", "'sha256-p'"}));
  EXPECT_EQ(table.csp_hashes("/other.html"),
            (std::vector<std::string_view>{"'sha256-g1'", "'sha256-g2'"}));
}

// The table the build makes: the local page only, stored as one stream with a 22-bit window,
// decompressing to the page written for the configured site URL.
TEST(GeneratedAssetTable, HoldsExactlyTheLocalPage) {
  const AssetTable table = test::content_test_assets();
  table.setup();
  ASSERT_EQ(table.entries().size(), 1u);
  EXPECT_EQ(table.entries()[0].key, "/index.html");
  // WBITS in the stream header: a set first bit, then 5 in the next three bits (17 + 5 = 22).
  ASSERT_FALSE(table.entries()[0].compressed.empty());
  EXPECT_EQ(table.entries()[0].compressed[0] & 0x0F, 0x0B);

  const auto page = table.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(*page == read_file(OV_TEST_LOCAL_PAGE));
  EXPECT_TRUE(table.csp_hashes("/index.html").empty());
}

// The committed page carries the production URL; the built one differs from it only there.
TEST(GeneratedAssetTable, PageIsTheCommittedPageWithTheSiteUrl) {
  const Bytes source = read_file(OV_SOURCE_PAGE);
  std::string expected(source.begin(), source.end());
  const std::string production = "location.href='https://ombrevalline.us/'";
  const std::size_t at = expected.find(production);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(expected.find(production, at + 1), std::string::npos);
  expected.replace(at, production.size(), std::string("location.href='") + OV_TEST_SITE_URL + "'");

  const auto page = test::content_test_assets().get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(std::string(page->begin(), page->end()), expected);
}

}  // namespace
}  // namespace ov
