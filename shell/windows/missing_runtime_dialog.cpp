/*
 * Shows a standalone task dialog saying the engine's runtime is absent. The download address
 * appears as a link, and a click on it opens the address with the default handler.
 */
#include "shell/windows/missing_runtime_dialog.h"

#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace ov::windows_shell {

namespace {

// For a link click, lparam is the clicked link's HREF, and the text has exactly one link, to
// kRuntimeDownloadUrl; every notification returns S_OK.
HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    // The link's target: the download page, opened with the default handler.
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

void show_missing_runtime_dialog() {
  const std::wstring url = kRuntimeDownloadUrl;
  const std::wstring text =
      L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
      L"<A HREF=\"" +
      url + L"\">" + url +
      L"</A>\n\nYou may have it installed on another user account, but it is not available for "
      L"this one.\n";

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  // Links are live only with TDF_ENABLE_HYPERLINKS; cancellation lets Escape or the close button
  // dismiss the dialog as well.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = on_dialog_event;
  // Blocks until the dialog is closed; the pressed button is not asked for.
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace ov::windows_shell
