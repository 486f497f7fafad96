/*
 * Converts between UTF-8 and UTF-16 with the two-pass Windows calls (measure, then fill), and
 * turns error codes into the system's message text.
 */
#include "shell/windows/text_conversion.h"

#include <cstdio>
#include <limits>

namespace ov::windows_shell {

std::optional<std::wstring> to_wide(std::string_view text) {
  // Handled first because the conversion calls report 0, their failure value, for empty input.
  if (text.empty()) return std::wstring();
  // The calls take int lengths, so longer input is refused rather than truncated.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int size = static_cast<int>(text.size());
  // MB_ERR_INVALID_CHARS makes malformed input fail instead of becoming U+FFFD.
  int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), needed) !=
      needed) {
    return std::nullopt;
  }
  return wide;
}

namespace {

// Shared by to_utf8 and to_utf8_lossy, which differ only in flags: WC_ERR_INVALID_CHARS fails on
// an unpaired surrogate, while 0 replaces it.
std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int size = static_cast<int>(text.size());
  int needed = WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, flags, text.data(), size, out.data(), needed, nullptr,
                          nullptr) != needed) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> to_utf8(std::wstring_view text) {
  return narrow(text, WC_ERR_INVALID_CHARS);
}

std::string to_utf8_lossy(std::wstring_view text) {
  return narrow(text, 0).value_or(std::string());
}

std::string system_message(DWORD code) {
  LPWSTR buffer = nullptr;
  // ALLOCATE_BUFFER makes the system allocate the text and store its address through buffer, hence
  // the cast and the LocalFree below.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) {
    std::wstring_view text(buffer, length);
    // Trims the trailing line break, so "Some text.\r\n" becomes "Some text.".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
      text.remove_suffix(1);
    message = to_utf8_lossy(text);
  }
  if (buffer != nullptr) LocalFree(buffer);
  // Also covers text that converted to nothing: code 5 with no system text becomes "system error
  // 5".
  if (message.empty()) {
    char fallback[48];
    std::snprintf(fallback, sizeof fallback, "system error %lu", static_cast<unsigned long>(code));
    message = fallback;
  }
  return message;
}

std::string hresult_message(HRESULT result) {
  // The HRESULT goes in unchanged, so 0x80004005 gives its message followed by " (0x80004005)".
  std::string message = system_message(static_cast<DWORD>(result));
  char code[24];
  std::snprintf(code, sizeof code, " (0x%08lX)", static_cast<unsigned long>(result));
  return message + code;
}

}  // namespace ov::windows_shell
