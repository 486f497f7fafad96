#pragma once

// Finds an installed web view runtime and creates an engine environment with it, as the engine's
// documented loader does: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names a runtime folder outright;
// otherwise the updater's registration of each release channel is read (per user first, then
// per machine), in the order the options and the environment variables ask for.
// WEBVIEW2_USER_DATA_FOLDER replaces the user data folder.

#include <windows.h>

#include <optional>
#include <string>

#include "shell/core/webview_runtime_search.h"
#include "shell/windows/environment_options.h"
#include "shell/windows/webview2_api.h"

namespace ov::windows_shell {

struct RuntimeLocation {
  std::wstring client_library;  // ...\EBWebView\<arch>\EmbeddedBrowserWebView.dll
  int runtime_kind = 0;         // 0 installed, 1 a folder of the application's choice
};

// The runtime the search would use, or nothing when none is installed.
std::optional<RuntimeLocation> find_runtime(const webview_runtime::ChannelSearch& from_options);

// Starts creating an environment; `handler` is called later, on this thread's message loop.
// Fails at once with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when no runtime is installed.
HRESULT create_environment(
    const std::wstring& user_data_folder, EnvironmentOptions& options,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The value of an environment variable as UTF-8; nothing when unset.
std::optional<std::string> environment_variable(const char* name);

}  // namespace ov::windows_shell
