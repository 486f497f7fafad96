// The Windows backend's pieces that run without a web view runtime: text conversions, the random
// source, the context-creation thread, the window icon, the opener's refusals, and the runtime
// loader against a stand-in runtime (fake_runtime.cpp) found through the environment variables
// and the updater's registry keys.

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <string>

#include "shell/core/platform_thread.h"
#include "shell/core/secure_random.h"
#include "shell/windows/environment_options.h"
#include "shell/windows/opener_os_windows.h"
#include "shell/windows/text_conversion.h"
#include "shell/windows/webview2_loader.h"
#include "shell/windows/win32_support.h"

#ifndef OV_FAKE_RUNTIME_DLL
#error "OV_FAKE_RUNTIME_DLL must name the stand-in runtime library"
#endif

namespace ov::windows_shell {
namespace {

TEST(TextConversion, RoundTripsAndRefusesBrokenText) {
  EXPECT_EQ(to_wide("caf\xC3\xA9 \xE6\xB0\xB4 \xF0\x9F\x98\x80"),
            std::wstring(L"caf\u00e9 \u6c34 \U0001F600"));
  EXPECT_EQ(to_utf8(L"caf\u00e9 \U0001F600"), std::string("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_EQ(to_wide(""), std::wstring());
  // A lone lead byte, a byte that never starts UTF-8, and a three-byte encoding of a surrogate are
  // all refused.
  for (std::string broken : {"\xC3", "\xFF", "a\xED\xA0\x80z" /* encoded surrogate */}) {
    EXPECT_FALSE(to_wide(broken)) << broken;
  }
  // A lone high surrogate: the strict conversion refuses it, the lossy one writes U+FFFD in its
  // place.
  const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
  EXPECT_FALSE(to_utf8(lone));
  // The literal is split so that the b is not read as a further hex digit of the \xBD escape.
  EXPECT_EQ(to_utf8_lossy(lone),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(TextConversion, SystemMessagesAreOneCleanLine) {
  std::string message = system_message(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(message.empty());
  EXPECT_NE(message.back(), '\n');
  EXPECT_NE(message.back(), '\r');
  // An unknown code still yields text holding the code in decimal: 0xDEADBEEF is 3735928559.
  EXPECT_NE(system_message(0xDEADBEEF).find("3735928559"), std::string::npos);
}

// Two 32-byte draws being equal, or all zero, is too unlikely to happen by chance.
TEST(SecureRandom, DrawsDifferentBytes) {
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  fill_secure_random(first);
  fill_secure_random(second);
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
}

TEST(PlatformThread, RunsTheWorkWithTheStackAsked) {
  using Limits = void(WINAPI*)(PULONG_PTR, PULONG_PTR);
  auto limits = reinterpret_cast<Limits>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentThreadStackLimits")));
  // The export is looked up by name, and the test stops if it is missing.
  ASSERT_NE(limits, nullptr);
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  DWORD thread = 0;
  // The work runs on another thread whose stack must hold at least 8 * 1024 * 1024 = 8388608
  // bytes, measured as high minus low.
  auto ran = ov::run_on_thread_with_stack(std::size_t{8} * 1024 * 1024,
                                          {"create the generated application context", "ctx"}, [&] {
                                            limits(&low, &high);
                                            thread = GetCurrentThreadId();
                                          });
  ASSERT_TRUE(ran);
  EXPECT_NE(thread, GetCurrentThreadId());
  EXPECT_GE(high - low, ULONG_PTR{8} * 1024 * 1024);
}

TEST(WindowIcon, ConvertsRgbaToTheIconsPixels) {
  std::array<std::uint8_t, 32 * 32 * 4> rgba{};
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 0x11;      // red
    rgba[i + 1] = 0x22;  // green
    rgba[i + 2] = 0x33;  // blue
    rgba[i + 3] = 0xFF;
  }
  rgba[0] = 0xAA;  // the top-left pixel, to see the row order
  HICON icon = make_icon(WindowIcon{rgba, 32, 32});
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAPINFO bitmap{};
  bitmap.bmiHeader.biSize = sizeof bitmap.bmiHeader;
  bitmap.bmiHeader.biWidth = 32;
  // A negative height reads the bitmap back top-down, in BGRA order.
  bitmap.bmiHeader.biHeight = -32;
  bitmap.bmiHeader.biPlanes = 1;
  bitmap.bmiHeader.biBitCount = 32;
  bitmap.bmiHeader.biCompression = BI_RGB;
  std::array<std::uint8_t, 32 * 32 * 4> bgra{};
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, info.hbmColor, 0, 32, bgra.data(), &bitmap, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(rows, 32);
  EXPECT_EQ(bgra[0], 0x33);
  EXPECT_EQ(bgra[1], 0x22);
  // The changed red of the first pixel shows at byte 2, so the icon's first row is the top one.
  EXPECT_EQ(bgra[2], 0xAA);
  // Byte 4 * 33 + 2 is the red of the pixel at row 1, column 1 (32 pixels a row plus 1), which
  // keeps the plain 0x11.
  EXPECT_EQ(bgra[4 * 33 + 2], 0x11);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);

  // 100 bytes is less than 32 * 32 * 4 = 4096, so the size check refuses the pixels and no icon is
  // made.
  EXPECT_EQ(make_icon(WindowIcon{std::span<const std::uint8_t>(rgba).first(100), 32, 32}), nullptr);
}

// (A failing ShellExecuteExW shows the system's error message box: no mask flags ask it not
// to. That path is not driven here.)
TEST(Opener, RefusesTextsWindowsCannotTake) {
  WindowsOpenerOs os;
  EXPECT_EQ(os.open_target(std::string("https://a.example/\0x", 20), std::nullopt),
            "strings passed to WinAPI cannot contain NULs");
  EXPECT_EQ(os.open_target("x", std::string("prog\0ram", 8)),
            "strings passed to WinAPI cannot contain NULs");
  EXPECT_EQ(os.open_target("https://a.example/\xFF", std::nullopt), "the text is not valid UTF-8");
  // reveal returns the offending item unchanged rather than an error text.
  EXPECT_EQ(os.reveal("C:\\", {std::string("C:\\a\0b", 6)}).unconvertible_path,
            std::string("C:\\a\0b", 6));
}

// ---- The loader -------------------------------------------------------------------------------

class ScopedVariable {
 public:
  // Only the pointer is stored, so the name must outlive the object; a null value in the
  // destructor deletes the variable instead of restoring an earlier one.
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// Each test gets its own temporary folder named after the process and the test, cleared before
// use; TearDown deletes the whole updater key tree under HKEY_CURRENT_USER, including the channels
// register_channel wrote.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root_ = std::filesystem::path(temp) /
            ("ov-loader-" + std::to_string(GetCurrentProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A runtime folder holding the stand-in client library where the real one would be.
  std::filesystem::path make_runtime(const std::string& name) {
    auto folder = root_ / name;
    auto library = folder / "EBWebView" / "x64";
    std::filesystem::create_directories(library);
    // Each runtime folder gets its own copy, so each is loaded as a distinct module and its record
    // stays separate.
    std::filesystem::copy_file(OV_FAKE_RUNTIME_DLL, library / "EmbeddedBrowserWebView.dll");
    return folder;
  }

  // Writes the version under Clients and the folder under ClientState; the byte size counts the
  // terminating NUL, (size + 1) * 2 bytes.
  static void register_channel(const wchar_t* id, const std::wstring& version,
                               const std::wstring& folder) {
    std::wstring base = L"Software\\Microsoft\\EdgeUpdate\\";
    auto set = [](const std::wstring& key, const wchar_t* name, const std::wstring& value) {
      RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };
    set(base + L"Clients\\" + id, L"pv", version);
    set(base + L"ClientState\\" + id, L"EBWebView", folder);
  }

  // Creates an environment through the loader; the stand-in answers E_ABORT.
  HRESULT create(const std::wstring& user_data_folder, HRESULT* completed = nullptr) {
    auto options = EnvironmentOptions::make(shell_environment_settings());
    HRESULT outcome = S_FALSE;
    auto handler =
        Handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                wv2::ICoreWebView2Environment*>::make([&](HRESULT result,
                                                          wv2::ICoreWebView2Environment*) {
          outcome = result;
          return S_OK;
        });
    // Remembers which client library the loader will pick, so that fake() reads the record from
    // that copy.
    if (auto runtime = find_runtime({})) library_ = runtime->client_library;
    HRESULT started = create_environment(user_data_folder, *options.get(), handler.get());
    if (completed != nullptr) *completed = outcome;
    return started;
  }

  // The stand-in loaded for the last creation: each runtime folder has its own copy.
  template <typename T>
  T fake(const char* name) const {
    // GetModuleHandleW finds only a library already loaded; otherwise number gives -100 and text
    // "<no runtime loaded>".
    HMODULE module = GetModuleHandleW(library_.c_str());
    return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
  }
  int number(const char* field) const {
    auto read = fake<int (*)(const char*)>("fake_runtime_number");
    return read ? read(field) : -100;
  }
  std::wstring text(const char* field) const {
    auto read = fake<const wchar_t* (*)(const char*)>("fake_runtime_text");
    return read ? read(field) : L"<no runtime loaded>";
  }

  std::filesystem::path root_;
  std::wstring library_;
};

// Channel ids used as registry subkeys by register_channel.
constexpr const wchar_t* kStable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kBeta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";

TEST_F(LoaderTest, NoRuntimeIsReportedWithoutCallingBack) {
  HRESULT completed = S_OK;
  EXPECT_FALSE(find_runtime({}));
  // With no variable and no registered channel, creation fails at once with
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) and never calls back.
  EXPECT_EQ(create(L"C:\\profile", &completed), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(completed, S_FALSE);
  // An uninstalled channel leaves its version at zero.
  register_channel(kStable, L"0.0.0.0", make_runtime("gone").wstring());
  EXPECT_FALSE(find_runtime({}));
}

TEST_F(LoaderTest, ExecutableFolderVariableNamesTheRuntime) {
  auto folder = make_runtime("fixed");
  ScopedVariable executable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.wstring());
  HRESULT completed = S_OK;
  ASSERT_EQ(create(L"C:\\profile", &completed), S_OK);
  EXPECT_EQ(completed, E_ABORT);
  // A runtime named through the variable is passed as kind 1, one found in the registry as kind 0.
  EXPECT_EQ(number("runtime_kind"), 1);
  EXPECT_EQ(text("user_data_folder"), L"C:\\profile");
  // What the engine reads from the shell's options.
  EXPECT_EQ(text("arguments"),
            L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            L"--autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(text("target_version"), L"143.0.3650.58");
  EXPECT_FALSE(text("language").empty());
  EXPECT_EQ(number("single_sign_on"), FALSE);
  EXPECT_EQ(number("exclusive_access"), FALSE);
  EXPECT_EQ(number("crash_reporting"), FALSE);
  EXPECT_EQ(number("tracking_prevention"), TRUE);
  EXPECT_EQ(number("extensions"), FALSE);
  EXPECT_EQ(number("channel_search_kind"), 0);
  EXPECT_EQ(number("release_channels"), 0xF);

  // The user data variable overrides the folder the caller passes.
  ScopedVariable data(L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\elsewhere");
  ASSERT_EQ(create(L"C:\\profile"), S_OK);
  EXPECT_EQ(text("user_data_folder"), L"D:\\elsewhere");
}

TEST_F(LoaderTest, RegisteredChannelsAreSearchedInOrder) {
  auto stable = make_runtime("stable");
  auto beta = make_runtime("beta");
  register_channel(kBeta, L"144.0.1.0", beta.wstring());
  auto found = find_runtime({});
  ASSERT_TRUE(found);
  EXPECT_EQ(std::filesystem::path(found->client_library).parent_path().parent_path().parent_path(),
            beta);
  EXPECT_EQ(found->runtime_kind, 0);

  // With both channels registered the default search takes stable first; a search kind of 1
  // reverses the order and takes beta.
  register_channel(kStable, L"143.0.3650.58", stable.wstring());
  EXPECT_EQ(std::filesystem::path(find_runtime({})->client_library)
                .parent_path()
                .parent_path()
                .parent_path(),
            stable);
  {
    ScopedVariable reverse(L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1");
    EXPECT_EQ(std::filesystem::path(find_runtime({})->client_library)
                  .parent_path()
                  .parent_path()
                  .parent_path(),
              beta);
  }
  {
    ScopedVariable only_dev(L"WEBVIEW2_RELEASE_CHANNELS", L"2");
    // Restricting the release channels to the value 2 leaves neither registered channel eligible,
    // so nothing is found.
    EXPECT_FALSE(find_runtime({}));
  }
  // The scoped variables are gone by now, so creation uses the registered stable runtime and
  // passes kind 0.
  ASSERT_EQ(create(L"C:\\profile"), S_OK);
  EXPECT_EQ(number("runtime_kind"), 0);
}

}  // namespace
}  // namespace ov::windows_shell
