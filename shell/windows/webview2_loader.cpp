/*
 * Finds a web view runtime's client library and starts an engine environment from it. find_runtime
 * takes a runtime folder named by an environment variable as final; otherwise, for each channel in
 * the search order, it asks registered_client, which reads the updater's version and folder values
 * through registry_text and keeps a result only if the library file exists. create_environment
 * builds the search from the settings, loads the found library, resolves its creation export and
 * calls it.
 */
#include "shell/windows/webview2_loader.h"

#include "shell/windows/text_conversion.h"

namespace ov::windows_shell {

namespace {

// The client library's folder below a runtime's version folder, for this build's architecture.
#if defined(_M_ARM64) || defined(__aarch64__)
constexpr const wchar_t* kClientLibrary = L"\\EBWebView\\arm64\\EmbeddedBrowserWebView.dll";
#else
constexpr const wchar_t* kClientLibrary = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
#endif

// The first call returns the needed size including the terminator: for "abc" it returns 4, and the
// second call returns 3, which becomes the string's length. A second result of 0, or one of at
// least `size` (the value grew in between), yields nothing.
std::optional<std::wstring> environment_variable_wide(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

// `flags` carries the registry view. The first call only measures; a size smaller than one
// character is treated as absent.
std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const wchar_t* name,
                                          DWORD flags) {
  DWORD bytes = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | flags, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | flags, nullptr, value.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The byte count includes the terminator, so the string is cut at its first null. For example,
  // "1.2" gives 8 bytes, 4 characters, trimmed to 3.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

// A directory of that name does not count as the file.
bool file_exists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The client library of one channel's registration under `root`, when it is installed.
std::optional<std::wstring> registered_client(HKEY root, DWORD view,
                                              webview_runtime::Channel channel) {
  // If the channel's id cannot be converted, the channel is treated as not registered.
  auto id = to_wide(webview_runtime::channel_client_id(channel));
  if (!id) return std::nullopt;
  const std::wstring updater = L"Software\\Microsoft\\EdgeUpdate\\";
  auto version = registry_text(root, updater + L"Clients\\" + *id, L"pv", view);
  if (!version || !webview_runtime::is_installed_version(to_utf8_lossy(*version)))
    return std::nullopt;
  // The version folder of the installed runtime.
  auto folder = registry_text(root, updater + L"ClientState\\" + *id, L"EBWebView", view);
  if (!folder || folder->empty()) return std::nullopt;
  // kClientLibrary starts with a backslash, so the folder is joined without adding one.
  std::wstring library = *folder + kClientLibrary;
  if (!file_exists(library)) return std::nullopt;
  return library;
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
  auto wide_name = to_wide(name);
  if (!wide_name) return std::nullopt;
  auto value = environment_variable_wide(wide_name->c_str());
  if (!value) return std::nullopt;
  return to_utf8_lossy(*value);
}

std::optional<RuntimeLocation> find_runtime(const webview_runtime::ChannelSearch& from_options) {
  // A named folder ends the search: if its library is missing, the registry is not consulted.
  if (auto folder = environment_variable_wide(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
      folder && !folder->empty()) {
    std::wstring library = *folder + kClientLibrary;
    if (!file_exists(library)) return std::nullopt;
    return RuntimeLocation{library, 1};
  }
  // Environment variables may change the mask and order set from the options.
  auto search = webview_runtime::apply_environment(from_options, environment_variable);
  for (webview_runtime::Channel channel : webview_runtime::channel_order(search)) {
    // The updater is a 32-bit program: its machine-wide keys live in the 32-bit registry view.
    if (auto library = registered_client(HKEY_CURRENT_USER, 0, channel))
      return RuntimeLocation{*library, 0};
    if (auto library = registered_client(HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY, channel))
      return RuntimeLocation{*library, 0};
  }
  return std::nullopt;
}

HRESULT create_environment(
    const std::wstring& user_data_folder, EnvironmentOptions& options,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const EnvironmentSettings& settings = options.settings();
  webview_runtime::ChannelSearch search;
  // The settings' channel bits are copied as the search mask.
  search.channel_mask = static_cast<unsigned>(settings.release_channels);
  search.least_stable_first = settings.channel_search_kind == wv2::kChannelSearchLeastStable;
  auto runtime = find_runtime(search);
  if (!runtime) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

  HMODULE library = LoadLibraryW(runtime->client_library.c_str());
  // The error is captured before any other call can change the last error.
  if (library == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  // The library stays loaded: the environment lives in it until the process ends.
  auto create = reinterpret_cast<wv2::CreateEnvironmentExport>(
      reinterpret_cast<void*>(GetProcAddress(library, wv2::kCreateEnvironmentExportName)));
  if (create == nullptr) return HRESULT_FROM_WIN32(GetLastError());

  std::wstring folder = user_data_folder;
  // A non-empty WEBVIEW2_USER_DATA_FOLDER replaces the caller's folder. An empty folder is passed
  // as null.
  if (auto override_folder = environment_variable_wide(L"WEBVIEW2_USER_DATA_FOLDER");
      override_folder && !override_folder->empty()) {
    folder = *override_folder;
  }
  return create(true, runtime->runtime_kind, folder.empty() ? nullptr : folder.c_str(),
                static_cast<wv2::ICoreWebView2EnvironmentOptions*>(&options), handler);
}

}  // namespace ov::windows_shell
