/*
 * Looks up and decompresses entries of the embedded asset table. `get` finds one entry by binary
 * search over the sorted keys, and `for_each` walks every entry in key order. Both pass the
 * entry's Brotli stream to the local `decompress` helper, which builds a fresh buffer on each
 * call, so nothing decompressed is kept between calls. `csp_hashes` joins the global hashes with
 * those kept for one page.
 */
#include "shell/core/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace ov {

namespace {

// Decompresses one whole Brotli stream. A stream that is corrupt, truncated, or followed by
// stray bytes yields nothing.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
  // The unique_ptr destroys the decoder on every return path, including the failure returns inside
  // the loop.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // Starts at the compressed size and doubles: the table is text and compresses a few times over.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size(), 64));
  // Brotli advances `next_in` and `available_in` as it consumes input; they live outside the loop
  // so a resumed call continues where the previous one stopped.
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // `written` is recomputed from the space left, and `next_out` is rebuilt from `out.data()` on
    // the next pass because resizing may move the buffer. Example: a full 64-byte buffer doubles
    // to 128, and the next call gets 64 free bytes at offset 64.
    written = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // A finished stream with input still unread means stray bytes follow it.
        if (available_in != 0) return std::nullopt;
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  // lower_bound relies on the constructor's precondition that entries are sorted by key. It yields
  // the first entry not less than `key`, so equality is checked next.
  const auto it = std::lower_bound(
      entries_.begin(), entries_.end(), key,
      [](const AssetEntry& entry, std::string_view wanted) { return entry.key < wanted; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return decompress(it->compressed);
}

void AssetTable::for_each(
    const std::function<void(std::string_view key, std::span<const std::uint8_t> contents)>& visit)
    const {
  for (const AssetEntry& entry : entries_) {
    // A stream that fails to decompress is skipped silently, so `visit` may be called fewer times
    // than there are entries.
    if (const auto contents = decompress(entry.compressed)) visit(entry.key, *contents);
  }
}

std::vector<std::string_view> AssetTable::csp_hashes(std::string_view key) const {
  // The returned views point into the table's constant data. The global hashes come first, then
  // the hashes of each page record whose key matches.
  std::vector<std::string_view> hashes(global_csp_hashes_.begin(), global_csp_hashes_.end());
  for (const PageCspHashes& page : page_csp_hashes_) {
    if (page.key == key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace ov
