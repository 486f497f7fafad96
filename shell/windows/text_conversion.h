#pragma once

// UTF-8 <-> UTF-16 at the boundary to Windows calls, and the system's messages for error codes.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace ov::windows_shell {

// Nothing when `text` is not valid UTF-8.
std::optional<std::wstring> to_wide(std::string_view text);
// Nothing when `text` is not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> to_utf8(std::wstring_view text);
// For text that must go on whatever it holds: unpaired surrogates become U+FFFD.
std::string to_utf8_lossy(std::wstring_view text);

// The operating system's message for a Win32 error code (FormatMessageW), without the trailing
// line break; a generic text naming the code when the system has none.
std::string system_message(DWORD code);
// The same for an HRESULT.
std::string hresult_message(HRESULT result);

}  // namespace ov::windows_shell
