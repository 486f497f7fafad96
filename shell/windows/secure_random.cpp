#include "shell/core/secure_random.h"

#include <windows.h>
// After windows.h: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ov {

namespace {

// The system's own generator (bcryptprimitives.dll); documented to never fail once loaded.
using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE data, SIZE_T size);

ProcessPrngFunction find_process_prng() {
  HMODULE library = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return nullptr;
  // Kept loaded for the rest of the process: the key is drawn once, but others may ask again.
  return reinterpret_cast<ProcessPrngFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "ProcessPrng")));
}

[[noreturn]] void fail(const char* what, long code) {
  std::fprintf(stderr, "cannot read the system random source: %s (0x%08lX)\n", what,
               static_cast<unsigned long>(code));
  std::abort();
}

}  // namespace

void fill_secure_random(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  static const ProcessPrngFunction process_prng = find_process_prng();
  if (process_prng != nullptr) {
    if (!process_prng(out.data(), out.size())) fail("ProcessPrng", 0);
    return;
  }
  // Systems without bcryptprimitives.dll's export (older ones, and wine): the preferred
  // generator of the cryptography API.
  std::size_t filled = 0;
  while (filled < out.size()) {
    ULONG chunk = static_cast<ULONG>(
        std::min<std::size_t>(out.size() - filled, std::numeric_limits<ULONG>::max()));
    NTSTATUS status =
        BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) fail("BCryptGenRandom", status);
    filled += chunk;
  }
}

}  // namespace ov
