#include "shell/windows/opener_os_windows.h"

#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>

#include "shell/core/expected.h"
#include "shell/windows/text_conversion.h"

namespace ov::windows_shell {

namespace {

constexpr const char* kNulMessage = "strings passed to WinAPI cannot contain NULs";

// A wide, terminated copy of `text` for a Windows call, or the page's error text.
Expected<std::wstring> win_string(const std::string& text) {
  if (text.find('\0') != std::string::npos) return Error{kNulMessage};
  auto wide = to_wide(text);
  if (!wide) return Error{"the text is not valid UTF-8"};
  return std::move(*wide);
}

// Absolute form of `path` (GetFullPathNameW), growing the buffer until the result fits.
std::optional<std::wstring> full_path(const std::wstring& path) {
  // A verbatim path is already what the caller means; the conversion would normalise it.
  if (path.starts_with(L"\\\\?\\")) return path;
  std::wstring buffer(512, L'\0');
  while (true) {
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);  // the size needed, terminator included
  }
}

// COM for the calling worker thread. The first call on a thread keeps it initialised for the
// thread's life; later calls undo their own count so it never grows.
void ensure_com() {
  HRESULT result = CoInitialize(nullptr);
  if (result == S_FALSE) CoUninitialize();
}

struct IdListFree {
  void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using IdList = std::unique_ptr<ITEMIDLIST, IdListFree>;

IdList id_list(const std::wstring& path) {
  return IdList(ILCreateFromPathW(path.c_str()));
}

// A directory that is not a symbolic link or another name-surrogate reparse point.
bool is_plain_directory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return !IsReparseTagNameSurrogate(data.dwReserved0);
}

// Shows a folder itself in the file manager; false when any step fails.
bool show_folder(const std::wstring& path) {
  auto absolute = full_path(path);
  if (!absolute) return false;
  ensure_com();
  IdList list = id_list(*absolute);
  if (!list) return false;
  PCUITEMID_CHILD item = list.get();
  return SUCCEEDED(SHOpenFolderAndSelectItems(list.get(), 1, &item, 0));
}

std::optional<std::string> shell_execute(const wchar_t* verb, const std::wstring& file,
                                         const std::wstring* parameters) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters != nullptr ? parameters->c_str() : nullptr;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return system_message(GetLastError());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WindowsOpenerOs::open_target(const std::string& target,
                                                        const std::optional<std::string>& program) {
  auto wide_target = win_string(target);
  if (!wide_target) return wide_target.error().message;
  if (program) {
    auto wide_program = win_string(*program);
    if (!wide_program) return wide_program.error().message;
    return shell_execute(nullptr, *wide_program, &*wide_target);
  }
  const wchar_t* verb = nullptr;
  if (is_plain_directory(*wide_target)) {
    if (show_folder(*wide_target)) return std::nullopt;
    verb = L"explore";
  }
  return shell_execute(verb, *wide_target, nullptr);
}

opener::RevealResult WindowsOpenerOs::reveal(const std::string& folder,
                                             const std::vector<std::string>& items) {
  opener::RevealResult result;
  // The paths were made absolute by the command; an unconvertible one is reported by name.
  auto list_for = [&](const std::string& path) -> IdList {
    auto wide = win_string(path);
    if (!wide) return nullptr;
    auto absolute = full_path(*wide);
    return absolute ? id_list(*absolute) : nullptr;
  };
  ensure_com();
  IdList folder_list = list_for(folder);
  if (!folder_list) {
    result.unconvertible_path = folder;
    return result;
  }
  std::vector<IdList> item_lists;
  std::vector<PCUITEMID_CHILD> selection;
  for (const std::string& item : items) {
    IdList list = list_for(item);
    if (!list) {
      result.unconvertible_path = item;
      return result;
    }
    selection.push_back(list.get());
    item_lists.push_back(std::move(list));
  }
  HRESULT shown = SHOpenFolderAndSelectItems(folder_list.get(), static_cast<UINT>(selection.size()),
                                             selection.data(), 0);
  if (FAILED(shown)) result.error = hresult_message(shown);
  return result;
}

}  // namespace ov::windows_shell

namespace ov::opener {

std::shared_ptr<OpenerOs> platform_opener_os() {
  return std::make_shared<windows_shell::WindowsOpenerOs>();
}

}  // namespace ov::opener
