#pragma once

#include <cstdint>
#include <span>

namespace ov {

// Straight RGBA pixels, 8 bits per channel, rows from top to bottom. The pixels live in the
// program's constant data and are referenced, never copied.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace ov
