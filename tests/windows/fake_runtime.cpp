// A stand-in for the web view runtime's client library, for the loader's tests: its creation
// export records what the loader passed and reports a failure to the completion handler.

#include <windows.h>

#include <string>

#include "shell/windows/webview2_api.h"

namespace {

// Each field starts at -1 (or empty) so that a test can tell "never read" apart from a FALSE or
// zero the loader passed; the -1 fields stay at -1 whenever the options object lacks the interface
// that holds them.
struct Recorded {
  int calls = 0;
  bool check_running_instance = false;
  int runtime_kind = -1;
  std::wstring user_data_folder;
  std::wstring arguments;
  std::wstring language;
  std::wstring target_version;
  int channel_search_kind = -1;
  int release_channels = -1;
  BOOL tracking_prevention = -1;
  BOOL extensions = -1;
  BOOL exclusive_access = -1;
  BOOL crash_reporting = -1;
  BOOL single_sign_on = -1;
};

// The one record, overwritten by each creation call and read back through fake_runtime_text and
// fake_runtime_number, so only the last call's values can be read.
Recorded recorded;

// Takes ownership of a string a getter allocated: copies it, frees it with CoTaskMemFree, and
// turns a null pointer into an empty string.
std::wstring take(LPWSTR text) {
  std::wstring value = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return value;
}

// On success the pointer comes from QueryInterface, so the caller owns one reference and must
// Release it; a null object or an unsupported interface gives nullptr.
template <typename I>
I* query(IUnknown* object) {
  void* found = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(I::iid, &found))) return nullptr;
  return static_cast<I*>(found);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool check_running_instance, int runtime_kind, LPCWSTR user_data_folder, IUnknown* options,
        ov::wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace ov::wv2;
  // Reset first so that nothing from an earlier call survives; calls is set to 1, not incremented,
  // so it only tells whether a call happened since load.
  recorded = Recorded{};
  recorded.calls = 1;
  recorded.check_running_instance = check_running_instance;
  recorded.runtime_kind = runtime_kind;
  // A null folder is recorded as "<null>" so that the test can tell it apart from an empty one.
  recorded.user_data_folder = user_data_folder != nullptr ? user_data_folder : L"<null>";
  if (auto* o = query<ICoreWebView2EnvironmentOptions>(options)) {
    LPWSTR text = nullptr;
    o->get_AdditionalBrowserArguments(&text);
    recorded.arguments = take(text);
    // Cleared before each getter: take already freed the previous string, so a getter that fails
    // without writing would otherwise hand a freed pointer to take again.
    text = nullptr;
    o->get_Language(&text);
    recorded.language = take(text);
    text = nullptr;
    o->get_TargetCompatibleBrowserVersion(&text);
    recorded.target_version = take(text);
    o->get_AllowSingleSignOnUsingOSPrimaryAccount(&recorded.single_sign_on);
    o->Release();
  }
  // Each later options interface is queried on its own, so an object that implements only some
  // versions fills only their fields.
  if (auto* o = query<ICoreWebView2EnvironmentOptions2>(options)) {
    o->get_ExclusiveUserDataFolderAccess(&recorded.exclusive_access);
    o->Release();
  }
  if (auto* o = query<ICoreWebView2EnvironmentOptions3>(options)) {
    o->get_IsCustomCrashReportingEnabled(&recorded.crash_reporting);
    o->Release();
  }
  if (auto* o = query<ICoreWebView2EnvironmentOptions5>(options)) {
    o->get_EnableTrackingPrevention(&recorded.tracking_prevention);
    o->Release();
  }
  if (auto* o = query<ICoreWebView2EnvironmentOptions6>(options)) {
    o->get_AreBrowserExtensionsEnabled(&recorded.extensions);
    o->Release();
  }
  if (auto* o = query<ICoreWebView2EnvironmentOptions7>(options)) {
    ChannelSearchKind kind{};
    ReleaseChannels channels{};
    o->get_ChannelSearchKind(&kind);
    o->get_ReleaseChannels(&channels);
    recorded.channel_search_kind = kind;
    recorded.release_channels = channels;
    o->Release();
  }
  // Creation always fails through the handler with E_ABORT and no environment, while the call
  // itself returns S_OK; the loader's caller therefore sees a started creation whose completion
  // failed.
  if (handler != nullptr) handler->Invoke(E_ABORT, nullptr);
  return S_OK;
}

// What the last call received, one field by name, for the test to read.
extern "C" __declspec(dllexport) const wchar_t* fake_runtime_text(const char* field) {
  // Static so the returned pointer stays valid after return; the next call overwrites it.
  static std::wstring out;
  const std::string name = field;
  if (name == "user_data_folder")
    out = recorded.user_data_folder;
  else if (name == "arguments")
    out = recorded.arguments;
  else if (name == "language")
    out = recorded.language;
  else if (name == "target_version")
    out = recorded.target_version;
  else
    out.clear();
  return out.c_str();
}

// Unknown names give -2, which differs from the -1 of a field that was never read.
extern "C" __declspec(dllexport) int fake_runtime_number(const char* field) {
  const std::string name = field;
  if (name == "calls") return recorded.calls;
  if (name == "check_running_instance") return recorded.check_running_instance ? 1 : 0;
  if (name == "runtime_kind") return recorded.runtime_kind;
  if (name == "channel_search_kind") return recorded.channel_search_kind;
  if (name == "release_channels") return recorded.release_channels;
  if (name == "tracking_prevention") return recorded.tracking_prevention;
  if (name == "extensions") return recorded.extensions;
  if (name == "exclusive_access") return recorded.exclusive_access;
  if (name == "crash_reporting") return recorded.crash_reporting;
  if (name == "single_sign_on") return recorded.single_sign_on;
  return -2;
}
