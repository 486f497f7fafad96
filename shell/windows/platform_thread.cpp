#include "shell/core/platform_thread.h"

#include <windows.h>

#include "shell/windows/text_conversion.h"

namespace ov {

namespace {

struct ThreadStart {
  const std::function<void()>* work;
};

DWORD WINAPI thread_main(LPVOID data) {
  (*static_cast<ThreadStart*>(data)->work)();
  return 0;
}

// Names the thread for debuggers. SetThreadDescription exists from Windows 10 1607 on; older
// systems simply get no name.
void describe_thread(HANDLE thread, std::string_view description) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set_description = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  auto wide = windows_shell::to_wide(description);
  if (set_description != nullptr && wide) set_description(thread, wide->c_str());
}

}  // namespace

Expected<std::monostate> run_on_thread_with_stack(std::size_t stack_bytes, ThreadName name,
                                                  const std::function<void()>& work) {
  ThreadStart start{&work};
  // Started suspended so that the name is in place before the thread runs.
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &start,
                               CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return Error{windows_shell::system_message(GetLastError())};
  describe_thread(thread, name.description);
  ResumeThread(thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return std::monostate{};
}

}  // namespace ov
