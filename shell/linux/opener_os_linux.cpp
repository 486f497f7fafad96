#include "shell/linux/opener_os_linux.h"

#include <gio/gio.h>

#include <memory>

namespace ov {
namespace {

// The file manager's D-Bus interface (freedesktop.org file manager interface).
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// Long enough for a file manager that D-Bus has to start first, short enough that a stuck one
// does not hold a task of the pool for good.
constexpr int kFileManagerTimeoutMs = 5000;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes ownership of `error` and returns its message.
std::string take_message(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

// A C string would silently end at the NUL and the call would act on a different target.
bool has_nul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

std::string uri_for_path(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  char* uri = g_file_get_uri(file.get());
  std::string result = uri != nullptr ? uri : "";
  g_free(uri);
  return result;
}

std::optional<std::string> launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return take_message(error);
  }
  return std::nullopt;
}

// Starts `program` (looked up in PATH) with `target` as its one argument. An argument vector
// and no shell: nothing in the target is ever interpreted.
std::optional<std::string> spawn_with(const std::string& program, const std::string& target) {
  std::string program_copy = program;
  std::string target_copy = target;
  char* argv[] = {program_copy.data(), target_copy.data(), nullptr};
  GError* error = nullptr;
  // No child pid asked for: GLib then reaps the child itself.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    return take_message(error);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LinuxOpenerOs::open_target(const std::string& target,
                                                      const std::optional<std::string>& program) {
  if (has_nul(target) || (program && has_nul(*program))) {
    return "strings passed to the operating system cannot contain NULs";
  }
  if (program) return spawn_with(*program, target);

  // An existing file-system name is opened as a file (a folder goes to the file manager);
  // anything else with a scheme is a URL for the handler of that scheme.
  if (g_file_test(target.c_str(), G_FILE_TEST_EXISTS) ||
      g_uri_peek_scheme(target.c_str()) == nullptr) {
    return launch_default(uri_for_path(target));
  }
  return launch_default(target);
}

opener::RevealResult LinuxOpenerOs::reveal(const std::string& folder,
                                           const std::vector<std::string>& items) {
  opener::RevealResult result;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::string& item : items) {
    std::string uri = has_nul(item) ? std::string() : uri_for_path(item);
    if (uri.empty()) {
      g_variant_builder_clear(&uris);
      result.unconvertible_path = item;
      return result;
    }
    g_variant_builder_add(&uris, "s", uri.c_str());
  }

  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (bus) {
    // ShowItems(as uris, s startup_id): the file manager opens each item's folder, selected.
    GVariant* reply =
        g_dbus_connection_call_sync(bus.get(), kFileManagerName, kFileManagerPath, kFileManagerName,
                                    "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return result;
    }
  } else {
    g_variant_builder_clear(&uris);
  }
  g_clear_error(&error);

  // No file manager on the bus: at least show the folder.
  result.error = launch_default(uri_for_path(folder));
  return result;
}

std::shared_ptr<opener::OpenerOs> opener::platform_opener_os() {
  return std::make_shared<LinuxOpenerOs>();
}

}  // namespace ov
