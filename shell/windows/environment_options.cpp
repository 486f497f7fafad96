/*
 * Implements the engine's options object over one EnvironmentSettings record.
 * shell_environment_settings builds the values every environment starts with, and make wraps them
 * in a reference-counted COM object. The engine then reads or writes single options through
 * whichever options interface it obtains from QueryInterface. Each get_ method reports a field and
 * each put_ method overwrites it, so the state is the settings_ the object was made with plus any
 * later puts. Boolean options go through get_bool and enum or mask options through get_value, and
 * both reject a null out pointer.
 */
#include "shell/windows/environment_options.h"

#include "shell/core/browser_arguments.h"
#include "shell/windows/text_conversion.h"

namespace ov::windows_shell {

namespace {

// Writes exactly TRUE or FALSE rather than any nonzero BOOL; a null destination gives E_POINTER
// and nothing is written.
HRESULT get_bool(bool value, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

// The same contract as get_bool, for values that cross the interface unchanged: ChannelSearchKind,
// ReleaseChannels and ScrollBarStyle.
template <typename T>
HRESULT get_value(T value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// The oldest runtime whose interfaces this shell is written against.
constexpr const wchar_t* kTargetCompatibleBrowserVersion = L"143.0.3650.58";

// The user's interface language as a locale name; neutral names ("fr") allowed.
std::wstring user_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // GetUserDefaultUILanguage yields a LANGID; MAKELCID with SORT_DEFAULT turns it into the LCID
  // that LCIDToLocaleName takes.
  LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // The call returns the characters written, terminator included, so any positive count means name
  // holds a complete string; 0 means failure.
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES) > 0)
    return name;
  return L"";
}

}  // namespace

EnvironmentSettings shell_environment_settings() {
  EnvironmentSettings settings;
  // Builds the argument line from default BrowserArgumentSettings; text that to_wide rejects as
  // invalid UTF-8 yields no extra arguments at all, never a partial line.
  settings.additional_browser_arguments =
      to_wide(compose_browser_arguments(BrowserArgumentSettings{})).value_or(L"");
  settings.language = user_language();
  settings.target_compatible_browser_version = kTargetCompatibleBrowserVersion;
  settings.single_sign_on = false;
  settings.exclusive_user_data_folder_access = false;
  settings.custom_crash_reporting = false;
  settings.tracking_prevention = true;
  settings.browser_extensions = false;
  settings.channel_search_kind = wv2::kChannelSearchMostStable;
  // Together with the most-stable search kind above, every channel is allowed and searched from
  // the stable end.
  settings.release_channels = 0xF;
  // scroll_bar_style is not assigned here, so it keeps the struct's default.
  return settings;
}

ComPtr<EnvironmentOptions> EnvironmentOptions::make(EnvironmentSettings settings) {
  // A new object already counts one reference, so it is handed over with adopt instead of taking a
  // second one.
  return ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(settings)));
}

HRESULT EnvironmentOptions::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // IUnknown is answered with the first options interface's base. Each match returns the pointer
  // to that particular base subobject, because every interface has its own vtable inside the
  // object.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, wv2::ICoreWebView2EnvironmentOptions::iid))
    *object = static_cast<wv2::ICoreWebView2EnvironmentOptions*>(this);
  else if (IsEqualIID(riid, wv2::ICoreWebView2EnvironmentOptions2::iid))
    *object = static_cast<wv2::ICoreWebView2EnvironmentOptions2*>(this);
  else if (IsEqualIID(riid, wv2::ICoreWebView2EnvironmentOptions3::iid))
    *object = static_cast<wv2::ICoreWebView2EnvironmentOptions3*>(this);
  else if (IsEqualIID(riid, wv2::ICoreWebView2EnvironmentOptions4::iid))
    *object = static_cast<wv2::ICoreWebView2EnvironmentOptions4*>(this);
  else if (IsEqualIID(riid, wv2::ICoreWebView2EnvironmentOptions5::iid))
    *object = static_cast<wv2::ICoreWebView2EnvironmentOptions5*>(this);
  else if (IsEqualIID(riid, wv2::ICoreWebView2EnvironmentOptions6::iid))
    *object = static_cast<wv2::ICoreWebView2EnvironmentOptions6*>(this);
  else if (IsEqualIID(riid, wv2::ICoreWebView2EnvironmentOptions7::iid))
    *object = static_cast<wv2::ICoreWebView2EnvironmentOptions7*>(this);
  else if (IsEqualIID(riid, wv2::ICoreWebView2EnvironmentOptions8::iid))
    *object = static_cast<wv2::ICoreWebView2EnvironmentOptions8*>(this);
  // An unknown identifier leaves *object null and returns E_NOINTERFACE without touching the
  // count.
  if (*object == nullptr) return E_NOINTERFACE;
  // Every successful lookup hands out a new reference, which the caller must release.
  AddRef();
  return S_OK;
}

ULONG EnvironmentOptions::AddRef() {
  return ++references_;
}

ULONG EnvironmentOptions::Release() {
  // Uses the value returned by the atomic decrement rather than a second read, so only the call
  // that reaches zero deletes the object.
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return task_mem_copy(settings_.additional_browser_arguments, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  // A null pointer is stored as an empty string, so getters never face a missing value; the
  // language and version setters follow the same rule.
  settings_.additional_browser_arguments = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) {
  return task_mem_copy(settings_.language, value);
}
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  settings_.language = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return task_mem_copy(settings_.target_compatible_browser_version, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  settings_.target_compatible_browser_version = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  return get_bool(settings_.single_sign_on, allow);
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  // Any nonzero BOOL counts as true, not only TRUE.
  settings_.single_sign_on = allow != FALSE;
  return S_OK;
}
HRESULT EnvironmentOptions::get_ExclusiveUserDataFolderAccess(BOOL* value) {
  return get_bool(settings_.exclusive_user_data_folder_access, value);
}
HRESULT EnvironmentOptions::put_ExclusiveUserDataFolderAccess(BOOL value) {
  settings_.exclusive_user_data_folder_access = value != FALSE;
  return S_OK;
}
HRESULT EnvironmentOptions::get_IsCustomCrashReportingEnabled(BOOL* value) {
  return get_bool(settings_.custom_crash_reporting, value);
}
HRESULT EnvironmentOptions::put_IsCustomCrashReportingEnabled(BOOL value) {
  settings_.custom_crash_reporting = value != FALSE;
  return S_OK;
}
HRESULT EnvironmentOptions::GetCustomSchemeRegistrations(UINT32* count, IUnknown*** registrations) {
  // Both out pointers must be given; with zero registrations the array pointer is null, so nothing
  // is allocated for the caller.
  if (count == nullptr || registrations == nullptr) return E_POINTER;
  // The shell's origins are served under http, so it registers no scheme of its own.
  *count = 0;
  *registrations = nullptr;
  return S_OK;
}
HRESULT EnvironmentOptions::SetCustomSchemeRegistrations(UINT32, IUnknown**) {
  // Refusing registrations keeps the count that GetCustomSchemeRegistrations reports at zero.
  return E_NOTIMPL;
}
HRESULT EnvironmentOptions::get_EnableTrackingPrevention(BOOL* value) {
  return get_bool(settings_.tracking_prevention, value);
}
HRESULT EnvironmentOptions::put_EnableTrackingPrevention(BOOL value) {
  settings_.tracking_prevention = value != FALSE;
  return S_OK;
}
HRESULT EnvironmentOptions::get_AreBrowserExtensionsEnabled(BOOL* value) {
  return get_bool(settings_.browser_extensions, value);
}
HRESULT EnvironmentOptions::put_AreBrowserExtensionsEnabled(BOOL value) {
  settings_.browser_extensions = value != FALSE;
  return S_OK;
}
HRESULT EnvironmentOptions::get_ChannelSearchKind(wv2::ChannelSearchKind* value) {
  return get_value(settings_.channel_search_kind, value);
}
HRESULT EnvironmentOptions::put_ChannelSearchKind(wv2::ChannelSearchKind value) {
  settings_.channel_search_kind = value;
  return S_OK;
}
HRESULT EnvironmentOptions::get_ReleaseChannels(wv2::ReleaseChannels* value) {
  return get_value(settings_.release_channels, value);
}
HRESULT EnvironmentOptions::put_ReleaseChannels(wv2::ReleaseChannels value) {
  settings_.release_channels = value;
  return S_OK;
}
HRESULT EnvironmentOptions::get_ScrollBarStyle(wv2::ScrollBarStyle* value) {
  return get_value(settings_.scroll_bar_style, value);
}
HRESULT EnvironmentOptions::put_ScrollBarStyle(wv2::ScrollBarStyle value) {
  settings_.scroll_bar_style = value;
  return S_OK;
}

}  // namespace ov::windows_shell
