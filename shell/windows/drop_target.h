#pragma once

// The shell's own OLE drop target on the engine's windows: only drags carrying a list of files
// (CF_HDROP) are accepted, with the copy effect, and reported to pages as the shell's drop
// events; the engine never sees them.

#include <ole2.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "shell/windows/com_support.h"

namespace ov::shell_detail {
class AppImpl;
}

namespace ov::windows_shell {

class DropTarget final : public IDropTarget {
 public:
  // `label` names the window whose client area positions are reported.
  static ComPtr<DropTarget> make(shell_detail::AppImpl& app, std::string label);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                      DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                 DWORD* effect) override;

 private:
  DropTarget(shell_detail::AppImpl& app, std::string label) : app_(app), label_(std::move(label)) {}

  shell_detail::AppImpl& app_;
  std::string label_;
  std::atomic<ULONG> references_{1};
  bool carries_files_ = false;  // of the drag under way
};

// Replaces the engine's drop targets on `root` and its child windows with `target`; returns the
// windows it was registered on.
std::vector<HWND> install_drop_target(HWND root, DropTarget& target);
void remove_drop_target(const std::vector<HWND>& windows);

}  // namespace ov::windows_shell
