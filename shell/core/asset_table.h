#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ov {

// One file of the local content: its asset key ("/" + path relative to the content folder, "/"
// separators) and the file's bytes as one Brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// Content-security hashes kept for one HTML page, by asset key.
struct PageCspHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// The embedded asset table: a view over constant data made at build time. Copying it copies the
// view; nothing is ever written or freed, so any number of threads may look things up at once.
class AssetTable {
 public:
  constexpr AssetTable() = default;
  // `entries` must be sorted by key (byte order) with no duplicates; the generator emits them so.
  constexpr explicit AssetTable(std::span<const AssetEntry> entries,
                                std::span<const std::string_view> global_csp_hashes = {},
                                std::span<const PageCspHashes> page_csp_hashes = {})
      : entries_(entries),
        global_csp_hashes_(global_csp_hashes),
        page_csp_hashes_(page_csp_hashes) {}

  // The decompressed contents under `key` (exact, case-sensitive match), decompressed afresh on
  // every call. Nothing when the key is absent or its stream does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Calls `visit` once per entry, in key order, with the entry's decompressed contents. An entry
  // whose stream does not decompress is skipped: it has no contents to give.
  void for_each(const std::function<void(std::string_view key,
                                         std::span<const std::uint8_t> contents)>& visit) const;

  // The global hashes followed by those kept for the page `key`.
  std::vector<std::string_view> csp_hashes(std::string_view key) const;

  // Set-up hook called once when the shell takes the table over; this table needs none.
  void setup() const {}

  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> global_csp_hashes_;
  std::span<const PageCspHashes> page_csp_hashes_;
};

}  // namespace ov
