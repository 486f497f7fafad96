/*
 * Implements the drop target that the backend registers on the child windows of a window, and
 * turns dragged file lists into file-drop events sent through the app's bridge to the window found
 * by its label. DragEnter records whether the data carries a CF_HDROP list, and DragOver,
 * DragLeave and Drop act only while that flag is set. Paths are read on enter and on drop, and
 * points are converted from screen coordinates to the window's client coordinates.
 * install_drop_target registers one object on every child and returns the windows it registered,
 * which remove_drop_target later revokes.
 */
#include "shell/windows/drop_target.h"

#include <shellapi.h>

#include <vector>

#include "shell/core/bridge/file_drop_events.h"
#include "shell/windows/app_impl.h"
#include "shell/windows/text_conversion.h"

namespace ov::windows_shell {

namespace {

FORMATETC file_list_format() {
  return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool has_file_list(IDataObject* data) {
  FORMATETC format = file_list_format();
  return data != nullptr && data->QueryGetData(&format) == S_OK;
}

std::vector<std::string> paths_of(HDROP drop) {
  std::vector<std::string> paths;
  // An index of 0xFFFFFFFF asks for the file count instead of a name.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length excludes the terminator, so the buffer gets one more slot; for "C:\a" it is 4,
    // the buffer is 5, and the resize back to 4 drops the trailing nul.
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
    paths.push_back(to_utf8_lossy(path));
  }
  return paths;
}

// Reads the dragged file list. `finish` releases it the way a drop's list is released
// (DragFinish); otherwise the medium goes back to its owner.
std::vector<std::string> read_paths(IDataObject* data, bool finish) {
  FORMATETC format = file_list_format();
  STGMEDIUM medium{};
  if (data == nullptr || data->GetData(&format, &medium) != S_OK) return {};
  std::vector<std::string> paths;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    auto drop = static_cast<HDROP>(medium.hGlobal);
    paths = paths_of(drop);
    // DragFinish is used only when no owner object must be told; any other medium falls through to
    // ReleaseStgMedium.
    if (finish && medium.pUnkForRelease == nullptr) {
      DragFinish(drop);  // frees the list; the medium holds nothing else
      return paths;
    }
  }
  ReleaseStgMedium(&medium);
  return paths;
}

BOOL CALLBACK collect_child(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

}  // namespace

ComPtr<DropTarget> DropTarget::make(shell_detail::AppImpl& app, std::string label) {
  return ComPtr<DropTarget>::adopt(new DropTarget(app, std::move(label)));
}

HRESULT DropTarget::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DropTarget::AddRef() {
  return ++references_;
}

ULONG DropTarget::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

namespace {

void emit(shell_detail::AppImpl& app, const std::string& label, FileDropPhase phase,
          std::vector<std::string> paths, POINTL point) {
  BrowserWindow* entry = app.find_window(label);
  // Events for a closed window or an absent bridge are dropped silently.
  if (entry == nullptr || !app.bridge) return;
  POINT client{point.x, point.y};
  ScreenToClient(entry->window, &client);
  FileDropEvent event{phase, std::move(paths), PhysicalPosition{client.x, client.y}};
  app.bridge->emit_event(file_drop_event_name(phase), file_drop_payload(event));
}

}  // namespace

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  carries_files_ = has_file_list(data);
  if (effect != nullptr) *effect = carries_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (carries_files_) emit(app_, label_, FileDropPhase::enter, read_paths(data, false), point);
  return S_OK;
}

HRESULT DropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
  if (effect != nullptr) *effect = carries_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  // Over carries no paths; receivers get the list only on enter and drop.
  if (carries_files_) emit(app_, label_, FileDropPhase::over, {}, point);
  return S_OK;
}

HRESULT DropTarget::DragLeave() {
  // Leave has no pointer position, so it sends a zero point.
  if (carries_files_) emit(app_, label_, FileDropPhase::leave, {}, POINTL{0, 0});
  carries_files_ = false;
  return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  // The data is checked again at drop time, and the flag is cleared whatever the outcome.
  const bool files = carries_files_ && has_file_list(data);
  carries_files_ = false;
  if (effect != nullptr) *effect = files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (files) emit(app_, label_, FileDropPhase::drop, read_paths(data, true), point);
  return S_OK;
}

std::vector<HWND> install_drop_target(HWND root, DropTarget& target) {
  std::vector<HWND> windows;
  EnumChildWindows(root, collect_child, reinterpret_cast<LPARAM>(&windows));
  std::vector<HWND> registered;
  for (HWND window : windows) {
    // An existing registration would make RegisterDragDrop fail, so any earlier target is revoked
    // first.
    RevokeDragDrop(window);
    if (SUCCEEDED(RegisterDragDrop(window, &target))) registered.push_back(window);
  }
  return registered;
}

void remove_drop_target(const std::vector<HWND>& windows) {
  for (HWND window : windows) {
    // Windows destroyed since registration are skipped.
    if (IsWindow(window)) RevokeDragDrop(window);
  }
}

}  // namespace ov::windows_shell
