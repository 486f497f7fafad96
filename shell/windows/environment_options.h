/*
 * Declares the settings record for the engine's environment and the COM object that serves it to
 * the engine. shell_environment_settings produces the record and EnvironmentOptions::make wraps
 * it. The engine then reads or writes single values through the eight options interfaces the class
 * implements, all backed by the one record.
 */
#pragma once

// The engine environment's options object. The engine asks it for each value through the option
// interfaces it knows; the shell fills it once before creating the environment.

#include <atomic>
#include <string>

#include "shell/windows/com_support.h"
#include "shell/windows/webview2_api.h"

namespace ov::windows_shell {

// One plain value per option the interfaces expose. The non-string defaults equal what
// shell_environment_settings assigns, so a default-built record differs from it only in the three
// strings.
struct EnvironmentSettings {
  std::wstring additional_browser_arguments;
  std::wstring language;
  // Empty after a null put, because the setter stores null as an empty string.
  std::wstring target_compatible_browser_version;
  bool single_sign_on = false;
  bool exclusive_user_data_folder_access = false;
  bool custom_crash_reporting = false;
  bool tracking_prevention = true;
  bool browser_extensions = false;
  wv2::ChannelSearchKind channel_search_kind = wv2::kChannelSearchMostStable;
  // 0xF is 1 | 2 | 4 | 8: one bit for each channel, in the order given at wv2::ReleaseChannels.
  wv2::ReleaseChannels release_channels = 0xF;  // all four
  // shell_environment_settings never assigns this, so environments get this value unless
  // put_ScrollBarStyle changes it.
  wv2::ScrollBarStyle scroll_bar_style = wv2::kScrollBarStyleDefault;
};

// The values the shell creates every engine environment with: its browser arguments, the user's
// interface language, the runtime version it is written against, no single sign-on, shared
// access to the profile, the engine's own crash reporting, tracking prevention on, browser
// extensions off, all release channels from the most stable.
EnvironmentSettings shell_environment_settings();

// Each options interface derives from IUnknown on its own, so the object carries eight separate
// vtables. QueryInterface picks the one that matches, and all of them share one reference count
// and one settings record.
class EnvironmentOptions final : public wv2::ICoreWebView2EnvironmentOptions,
                                 public wv2::ICoreWebView2EnvironmentOptions2,
                                 public wv2::ICoreWebView2EnvironmentOptions3,
                                 public wv2::ICoreWebView2EnvironmentOptions4,
                                 public wv2::ICoreWebView2EnvironmentOptions5,
                                 public wv2::ICoreWebView2EnvironmentOptions6,
                                 public wv2::ICoreWebView2EnvironmentOptions7,
                                 public wv2::ICoreWebView2EnvironmentOptions8 {
 public:
  // The constructor is private, so this is the only way to get an object, and every instance is
  // reference-counted from its start.
  static ComPtr<EnvironmentOptions> make(EnvironmentSettings settings);
  // Lets shell code read the current values, including any the engine has put, without going
  // through the COM getters.
  const EnvironmentSettings& settings() const { return settings_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         IUnknown*** registrations) override;
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                         IUnknown** registrations) override;
  HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(wv2::ChannelSearchKind* value) override;
  HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(wv2::ChannelSearchKind value) override;
  HRESULT STDMETHODCALLTYPE get_ReleaseChannels(wv2::ReleaseChannels* value) override;
  HRESULT STDMETHODCALLTYPE put_ReleaseChannels(wv2::ReleaseChannels value) override;
  HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(wv2::ScrollBarStyle* value) override;
  HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(wv2::ScrollBarStyle value) override;

 private:
  // Private so that objects exist only on the heap through make, which Release relies on when it
  // deletes this.
  explicit EnvironmentOptions(EnvironmentSettings settings) : settings_(std::move(settings)) {}
  // Starts at 1 for the reference that make returns; atomic so that concurrent AddRef and Release
  // calls cannot lose a count.
  std::atomic<ULONG> references_{1};
  EnvironmentSettings settings_;
};

}  // namespace ov::windows_shell
