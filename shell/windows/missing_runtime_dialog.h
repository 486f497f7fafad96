#pragma once

namespace ov::windows_shell {

// The address where the engine's vendor offers the runtime.
inline constexpr const wchar_t* kRuntimeDownloadUrl =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Tells the user that no web view runtime is installed, with a link to the download page, and
// returns when the dialog is closed. No owner: there may be no window yet.
void show_missing_runtime_dialog();

}  // namespace ov::windows_shell
