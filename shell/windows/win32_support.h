#pragma once

// Window-system helpers of the Windows backend: per-monitor scale, frame sizes and the window
// icon. The DPI functions are looked up at run time and fall back to 96 DPI (scale 1) on systems
// that lack them.

#include <windows.h>

#include "shell/core/window_icon.h"

namespace ov::windows_shell {

inline constexpr UINT kDefaultDpi = 96;

// Asks for per-monitor DPI awareness, so that sizes are in physical pixels of each monitor.
void become_dpi_aware();

UINT dpi_for_monitor(HMONITOR monitor);
UINT dpi_for_window(HWND window);

// Scales logical pixels to physical ones at `dpi`.
int scale_to_dpi(std::uint32_t logical, UINT dpi);

// The outer rectangle of a window whose client area is `width` x `height` at `dpi`.
RECT frame_for_client(int width, int height, DWORD style, DWORD ex_style, UINT dpi);

// An icon made from straight RGBA pixels; null when the image is unusable.
HICON make_icon(const WindowIcon& icon);

}  // namespace ov::windows_shell
