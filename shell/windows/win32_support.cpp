/*
 * Finds the optional DPI functions of user32.dll and shcore.dll at run time and falls back to
 * older calls, or to kDefaultDpi, when they are missing. Each lookup runs once and is kept in a
 * function-local static. dpi_for_window falls back to dpi_for_monitor, and the DPI values they
 * return feed scale_to_dpi and frame_for_client. make_icon stands apart and turns straight RGBA
 * pixels into an HICON.
 */
#include "shell/windows/win32_support.h"

#include <cstring>
#include <vector>

namespace ov::windows_shell {

namespace {

template <typename Function>
Function find_function(const wchar_t* library, const char* name) {
  // A module already in the process is used as is; otherwise it is loaded from System32 only. A
  // null result, whether from a missing module or a missing export, sends the caller to its
  // fallback.
  HMODULE module = GetModuleHandleW(library);
  if (module == nullptr) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// From the shell scaling API (shcore.dll, Windows 8.1 on): MDT_EFFECTIVE_DPI is 0.
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SetAwarenessContextFunction = BOOL(WINAPI*)(HANDLE);
using SetAwarenessFunction = HRESULT(WINAPI*)(int);

}  // namespace

void become_dpi_aware() {
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is the handle value -4.
  if (auto set_context = find_function<SetAwarenessContextFunction>(
          L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // On a false return the next, older API is tried instead of stopping here.
    if (set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) return;
  }
  // PROCESS_PER_MONITOR_DPI_AWARE is 2.
  if (auto set_awareness =
          find_function<SetAwarenessFunction>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set_awareness(2))) return;
  }
  SetProcessDPIAware();
}

UINT dpi_for_monitor(HMONITOR monitor) {
  static const auto get_dpi =
      find_function<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  // A zero x DPI counts as failure, so callers never scale by zero.
  if (get_dpi != nullptr && monitor != nullptr && SUCCEEDED(get_dpi(monitor, 0, &x, &y)) && x > 0)
    return x;
  return kDefaultDpi;
}

UINT dpi_for_window(HWND window) {
  static const auto get_dpi =
      find_function<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
  if (get_dpi != nullptr && window != nullptr) {
    if (UINT dpi = get_dpi(window); dpi > 0) return dpi;
  }
  return dpi_for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

int scale_to_dpi(std::uint32_t logical, UINT dpi) {
  // MulDiv multiplies before dividing and rounds to nearest. For example, 100 logical pixels at
  // 120 DPI give 100*120/96 = 125, and 1280 at 144 DPI give 1920.
  return MulDiv(static_cast<int>(logical), static_cast<int>(dpi), static_cast<int>(kDefaultDpi));
}

RECT frame_for_client(int width, int height, DWORD style, DWORD ex_style, UINT dpi) {
  static const auto adjust =
      find_function<AdjustForDpiFunction>(L"user32.dll", "AdjustWindowRectExForDpi");
  // The rectangle starts at the origin, so after adjustment left and top hold the frame's extent
  // above and left of the client area. No menu bar is counted.
  RECT rect{0, 0, width, height};
  if (adjust == nullptr || !adjust(&rect, style, FALSE, ex_style, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return rect;
}

HICON make_icon(const WindowIcon& icon) {
  // The product is taken in size_t, and both sides are capped at 1024, so it stays at most 4 MiB.
  // A 2x2 icon needs exactly 16 bytes.
  if (icon.width == 0 || icon.height == 0 || icon.width > 1024 || icon.height > 1024 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return nullptr;
  }
  const int width = static_cast<int>(icon.width);
  const int height = static_cast<int>(icon.height);
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = width;
  header.bV5Height = -height;  // top-down rows, as the pixels are stored
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color == nullptr || bits == nullptr) {
    if (color != nullptr) DeleteObject(color);
    return nullptr;
  }
  // RGBA to the DIB's BGRA.
  auto* out = static_cast<std::uint8_t*>(bits);
  // Each pixel swaps its first and third bytes: RGBA 10,20,30,255 becomes 30,20,10,255 in the DIB.
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    out[i + 0] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i + 0];
    out[i + 3] = icon.rgba[i + 3];
  }
  // The alpha channel decides; an all-zero mask keeps every pixel.
  std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>((width + 15) / 16 * 2) * height, 0);
  HBITMAP mask = CreateBitmap(width, height, 1, 1, mask_bits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = color;
  HICON result = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect keeps its own copies, so both bitmaps are deleted here on success and on
  // failure alike.
  if (mask != nullptr) DeleteObject(mask);
  DeleteObject(color);
  return result;
}

}  // namespace ov::windows_shell
