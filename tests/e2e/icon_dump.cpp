// Prints the default window icon as the X window property _NET_WM_ICON holds it: width, height,
// then one ARGB cardinal per pixel, so a test can compare it with what the window shows.
#include <cstdint>
#include <cstdio>

#include "context/default_window_icon.h"

int main() {
  const ov::WindowIcon& icon = ov::context::default_window_icon();
  std::printf("%u %u", icon.width, icon.height);
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    std::uint32_t argb = std::uint32_t{icon.rgba[i + 3]} << 24 | std::uint32_t{icon.rgba[i]} << 16 |
                         std::uint32_t{icon.rgba[i + 1]} << 8 | std::uint32_t{icon.rgba[i + 2]};
    std::printf(" %u", argb);
  }
  std::printf("\n");
  return 0;
}
