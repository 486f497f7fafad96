#pragma once

// Z85: binary data as printable text, 4 bytes to 5 characters (ZeroMQ RFC 32). Each group of
// 4 bytes, read as a big-endian 32-bit number, becomes 5 base-85 digits, most significant first.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/expected.h"
#include "shell/core/secure_random.h"

namespace ov {

// Fails when the length is not a multiple of 4.
Expected<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Fails when the length is not a multiple of 5, on a character outside the alphabet, or on a
// group whose value does not fit in 32 bits.
Expected<std::vector<std::uint8_t>> z85_decode(std::string_view text);

// The bridge key: 16 random bytes written as 20 characters of Z85.
std::string make_bridge_key(std::span<const std::uint8_t, 16> bytes);

// Draws this run's bridge key from the random source. Inline so the core library needs a random
// source only where a key is actually drawn.
inline std::string draw_bridge_key() {
  std::array<std::uint8_t, 16> bytes{};
  fill_secure_random(bytes);
  return make_bridge_key(bytes);
}

}  // namespace ov
