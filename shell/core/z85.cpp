/*
 * Converts between bytes and Z85 text in groups of 4 bytes and 5 characters, checking lengths and
 * digits on the way in, and builds the bridge key from 16 bytes.
 */
#include "shell/core/z85.h"

#include <utility>

namespace ov {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

// Built at compile time: each byte maps to its digit value, or to -1 when it is outside the
// alphabet, so decoding needs one lookup per character.
constexpr std::array<std::int8_t, 256> make_digit_values() {
  std::array<std::int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}
constexpr auto kDigitValues = make_digit_values();

}  // namespace

Expected<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return Error{"Z85 input length " + std::to_string(bytes.size()) + " is not a multiple of 4"};
  }
  // The output size is fixed up front; 16 bytes give 20 characters.
  std::string text(bytes.size() / 4 * 5, '\0');
  for (std::size_t group = 0; group < bytes.size() / 4; ++group) {
    const std::uint8_t* b = bytes.data() + group * 4;
    std::uint32_t value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                          (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
    // Digits are filled from the last position backwards, since value % 85 yields the least
    // significant one. Bytes 00 00 00 55 (value 85) give digits 0,0,0,1,0, that is "00010".
    for (int i = 4; i >= 0; --i) {
      text[group * 5 + static_cast<std::size_t>(i)] = kAlphabet[value % 85];
      value /= 85;
    }
  }
  return text;
}

Expected<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) {
    return Error{"Z85 text length " + std::to_string(text.size()) + " is not a multiple of 5"};
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 5 * 4);
  for (std::size_t group = 0; group < text.size() / 5; ++group) {
    std::uint64_t value = 0;  // 85^5 - 1 exceeds 32 bits, so accumulate wider and check
    for (std::size_t i = 0; i < 5; ++i) {
      std::size_t pos = group * 5 + i;
      auto digit = kDigitValues[static_cast<unsigned char>(text[pos])];
      if (digit < 0) {
        return Error{"Z85 text has a character outside the alphabet at position " +
                     std::to_string(pos)};
      }
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    // The largest five-digit value, 85^5-1 = 4437053124, is above 4294967295, so a group such as
    // "#####" is rejected here.
    if (value > 0xFFFFFFFFu) {
      return Error{"Z85 group at position " + std::to_string(group * 5) +
                   " does not fit in 32 bits"};
    }
    // Emits the bytes big-endian, with the high byte first at shift 24, matching the encoder's
    // order.
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  return bytes;
}

std::string make_bridge_key(std::span<const std::uint8_t, 16> bytes) {
  // 16 is a multiple of 4, so encoding cannot fail.
  return std::move(z85_encode(bytes)).value();
}

}  // namespace ov
