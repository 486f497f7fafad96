/*
 * Checks the Z85 codec, which turns each 4 bytes into 5 characters of an 85-character alphabet,
 * and the bridge key built on it. Encoding refuses input that is not a multiple of 4 bytes.
 * Decoding refuses lengths not a multiple of 5, characters outside the alphabet and groups above
 * 32 bits, naming the position of the fault.
 */
#include "shell/core/z85.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ov {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Z85, EncodesAndDecodesKnownVectors) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // 0x55 is 85, so it carries into the fourth digit, as in any base-85 numeral.
  const std::vector<Case> cases = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
      {{}, ""},
      {{0x00, 0x00, 0x00, 0x00}, "00000"},
      // The largest group uses the last digit of the alphabet.
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      // Groups are big-endian: a low byte changes only the last digits.
      {{0x00, 0x00, 0x00, 0x01}, "00001"},
      {{0x00, 0x00, 0x00, 0x54}, "0000#"},
      {{0x00, 0x00, 0x00, 0x55}, "00010"},
  };
  // Each vector is checked both ways: its bytes must encode to the text, and the text must decode
  // back to the bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto text = z85_encode(c.bytes);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, c.text);
    auto bytes = z85_decode(c.text);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(Z85, RoundTripsEveryByteValue) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  auto text = z85_encode(all);
  ASSERT_TRUE(text);
  // 256 bytes form 64 groups, and 64 times 5 gives 320 characters.
  EXPECT_EQ(text->size(), 320u);
  auto back = z85_decode(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
}

TEST(Z85, RejectsBadLengthsCharactersAndOverflow) {
  // Any size with a remainder modulo 4 fails, 17 as well as the short ones.
  for (std::size_t n : {1u, 2u, 3u, 5u, 17u}) {
    SCOPED_TRACE(n);
    auto text = z85_encode(Bytes(n, 0x41));
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().message.find("not a multiple of 4"), std::string::npos);
  }
  struct Case {
    std::string text;
    std::string reason;
  };
  // A position is the zero-based index of the offending character, or the start of the overflowing
  // group: 5 in "00000#####".
  const std::vector<Case> cases = {
      {"Hello", ""},  // valid, as a control for the table
      {"Hell", "not a multiple of 5"},
      {"HelloWorl", "not a multiple of 5"},
      {"Hel o", "outside the alphabet at position 3"},
      {"Hello\"orld", "outside the alphabet at position 5"},
      {"Hello~orld", "outside the alphabet at position 5"},
      {std::string("Hel\0o", 5), "outside the alphabet at position 3"},
      {"Hello\xff"
       "orld",
       "outside the alphabet at position 5"},
      // 85^5 - 1 is above 2^32 - 1: such groups decode to no 4 bytes.
      {"%nSc1", "does not fit in 32 bits"},
      {"00000#####", "at position 5 does not fit in 32 bits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto bytes = z85_decode(c.text);
    if (c.reason.empty()) {
      EXPECT_TRUE(bytes);
      continue;
    }
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.error().message.find(c.reason), std::string::npos) << bytes.error().message;
  }
}

TEST(BridgeKey, IsTwentyCharactersThatDecodeToTheSixteenBytes) {
  std::array<std::uint8_t, 16> bytes{};
  // The bytes run 0, 17, ..., 255. Sixteen bytes are 4 groups, so the key has 20 characters and
  // must decode back to exactly these bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
  std::string key = make_bridge_key(bytes);
  ASSERT_EQ(key.size(), 20u);
  auto back = z85_decode(key);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Bytes(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace ov
