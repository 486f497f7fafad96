#include "shell/core/secure_random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "shell/core/z85.h"

namespace ov {
namespace {

TEST(SecureRandom, FillsBuffersOfAnySize) {
  // Sizes around the kernel's 256-byte limit for uninterruptible reads, and a large one.
  for (std::size_t size : {0u, 1u, 16u, 256u, 257u, 1u << 20}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> a(size, 0), b(size, 0);
    fill_secure_random(a);
    fill_secure_random(b);
    if (size >= 16) {
      EXPECT_NE(a, b);
      // A buffer left untouched at its end would keep its zeros.
      EXPECT_FALSE(std::all_of(a.end() - 16, a.end(), [](std::uint8_t x) { return x == 0; }));
    }
  }
}

TEST(SecureRandom, DrawsADifferentBridgeKeyEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    std::string key = draw_bridge_key();
    ASSERT_EQ(key.size(), 20u);
    auto bytes = z85_decode(key);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 16u);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 8u);
}

}  // namespace
}  // namespace ov
