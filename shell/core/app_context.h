#pragma once

// The application context: the one record the shell is set up from. The program fills it once at
// start (context/app_context.cpp) and hands it over; the shell holds it as `const` until the
// process ends, so nothing at run time changes it. Its first five groups are the application
// manifest.
//
// Conventions of the fields: std::optional that is empty means "not set"; an empty list or map
// means "none". Defaults here are those neutral values, never the program's own: the builder
// states every value, so the record can be read against its source without looking here.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/asset_table.h"
#include "shell/core/permissions.h"
#include "shell/core/semver.h"
#include "shell/core/window_icon.h"

namespace ov {

// Settings this program never sets and the shell never reads (tray icon, installer options, ...),
// kept in their JSON form rather than modelled field by field.
using OpaqueSettings = nlohmann::json;

// Extra files a package carries: destination inside the package -> source file.
using PackageFiles = std::map<std::string, std::string>;

// ---- 1. Identity --------------------------------------------------------------------------

struct Identity {
  std::optional<std::string> schema;
  std::string product_name;
  std::optional<std::string> main_executable_name;
  std::string version;     // as written; the package information holds it parsed
  std::string identifier;  // reverse-domain name; names the application data folder
};

// ---- 2. Application settings --------------------------------------------------------------

// How pages reach the bridge: directly, or through an isolation application in its own folder.
enum class CommunicationPattern { brownfield, isolation };

// An entry of the capability list: a capability of the permission data named by its identifier,
// or one written out in full.
struct CapabilityReference {
  std::string identifier;
};
struct InlineCapability {
  OpaqueSettings definition;
};
using CapabilityEntry = std::variant<CapabilityReference, InlineCapability>;

// The protocol that serves files from disk to pages.
struct FileServingProtocol {
  bool enabled = false;
  std::vector<std::string> allowed_paths;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> development_content_security_policy;
  bool freeze_prototype = false;
  // Switching off the shell's rewriting of local pages' content security policy: for all
  // directives (a plain flag) or for the listed directives only.
  std::variant<bool, std::vector<std::string>> csp_rewriting_off = false;
  FileServingProtocol file_serving_protocol;
  CommunicationPattern communication_pattern = CommunicationPattern::brownfield;
  std::optional<std::string> isolation_folder;  // isolation pattern only
  std::vector<CapabilityEntry> capabilities;
  std::optional<std::map<std::string, std::string>> extra_response_headers;
};

struct AppSettings {
  std::vector<OpaqueSettings> windows;  // declared in the manifest; the program's are made in code
  SecuritySettings security;
  std::optional<OpaqueSettings> tray_icon;
  bool private_macos_window_interface = false;
  bool global_page_api = false;
  bool gtk_application_id_from_identifier = false;
};

// ---- 3. Build settings --------------------------------------------------------------------

// Where the local content comes from: a folder, a URL or a list of files.
struct ContentFolder {
  std::string path;
};
struct ContentUrl {
  std::string url;
};
struct ContentFiles {
  std::vector<std::string> files;
};
using LocalContent = std::variant<ContentFolder, ContentUrl, ContentFiles>;

struct BuildSettings {
  std::optional<std::string> runner;
  std::optional<std::string> development_server_url;
  std::optional<LocalContent> local_content;
  std::optional<std::string> before_development_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_packaging_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<std::string> additional_watched_folders;
};

// ---- 4. Packaging settings ----------------------------------------------------------------

struct AllTargets {};
using PackageTargets = std::variant<AllTargets, std::vector<std::string>>;

enum class WebViewInstallMode {
  skip,
  download_bootstrapper,
  embed_bootstrapper,
  offline_installer,
  fixed_runtime,
};

// How the installer provides the web view runtime.
struct WebViewInstall {
  WebViewInstallMode mode = WebViewInstallMode::download_bootstrapper;
  bool silent = false;
};

struct WindowsPackaging {
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> timestamp_url;
  bool time_stamp_protocol = false;
  WebViewInstall webview_install;
  std::optional<std::string> fixed_webview_runtime_path;
  bool allow_downgrades = false;
  std::optional<OpaqueSettings> msi_options;
  std::optional<OpaqueSettings> nsis_options;
  std::optional<std::string> custom_signing_command;
};

struct AppImagePackaging {
  bool include_media_framework = false;
  PackageFiles files;
};

struct DebianPackaging {
  std::optional<std::vector<std::string>> depends;
  std::optional<std::vector<std::string>> recommends;
  std::optional<std::vector<std::string>> provides;
  std::optional<std::vector<std::string>> conflicts;
  std::optional<std::vector<std::string>> replaces;
  PackageFiles files;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  std::optional<std::string> changelog;
  std::optional<std::string> desktop_template;
  std::optional<std::string> pre_install_script;
  std::optional<std::string> post_install_script;
  std::optional<std::string> pre_remove_script;
  std::optional<std::string> post_remove_script;
};

struct RpmPackaging {
  std::string release;
  std::uint32_t epoch = 0;
  std::optional<std::vector<std::string>> depends;
  std::optional<std::vector<std::string>> recommends;
  std::optional<std::vector<std::string>> provides;
  std::optional<std::vector<std::string>> conflicts;
  std::optional<std::vector<std::string>> obsoletes;
  PackageFiles files;
  std::optional<std::string> desktop_template;
  std::optional<std::string> pre_install_script;
  std::optional<std::string> post_install_script;
  std::optional<std::string> pre_remove_script;
  std::optional<std::string> post_remove_script;
  std::optional<OpaqueSettings> compression;
};

struct DiskImagePosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct DiskImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct DiskImageSettings {
  std::optional<std::string> background;
  std::optional<DiskImagePosition> window_position;
  DiskImageSize window_size;
  DiskImagePosition application_icon_position;
  DiskImagePosition applications_folder_position;
};

struct MacOsPackaging {
  std::optional<std::string> minimum_system_version;
  bool hardened_runtime = false;
  std::optional<std::vector<std::string>> frameworks;
  std::optional<std::string> bundle_version;
  std::optional<std::string> bundle_name;
  std::optional<std::string> exception_domain;
  std::optional<std::string> signing_identity;
  std::optional<std::string> provider_short_name;
  std::optional<std::string> entitlements;
  PackageFiles files;
  DiskImageSettings disk_image;
};

struct IosPackaging {
  std::optional<std::string> minimum_system_version;
  std::optional<std::string> template_path;
  std::optional<std::vector<std::string>> frameworks;
  std::optional<std::string> development_team;
  std::optional<std::string> bundle_version;
};

struct AndroidPackaging {
  std::uint32_t minimum_sdk_version = 0;
  std::optional<std::uint32_t> version_code;
  bool auto_increment_version_code = false;
};

struct PackagingSettings {
  bool active = false;
  PackageTargets targets;
  bool updater_artifacts = false;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::vector<std::string> icons;  // in order
  std::optional<std::vector<std::string>> resources;
  std::optional<std::string> copyright;
  std::optional<std::string> licence;
  std::optional<std::string> licence_file;
  std::optional<std::string> category;
  std::optional<std::vector<OpaqueSettings>> file_associations;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  bool use_local_tools_folder = false;
  std::optional<std::vector<std::string>> external_binaries;
  WindowsPackaging windows;
  AppImagePackaging appimage;
  DebianPackaging debian;
  RpmPackaging rpm;
  MacOsPackaging macos;
  IosPackaging ios;
  AndroidPackaging android;
};

// ---- 5. Extension configuration -----------------------------------------------------------

// Extension name -> that extension's settings, in byte order of the name.
using ExtensionConfiguration = std::map<std::string, nlohmann::json, std::less<>>;

// ---- The application manifest: groups 1 to 5 ----------------------------------------------

struct AppManifest {
  Identity identity;
  AppSettings app;
  BuildSettings build;
  PackagingSettings packaging;
  ExtensionConfiguration extensions;
};

// ---- 6. Package information ---------------------------------------------------------------

// Static texts are constants of the program, referenced rather than copied.
struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// ---- The record ---------------------------------------------------------------------------

struct AppContext {
  AppManifest manifest;                              // 1-5
  PackageInfo package_info;                          // 6
  WindowIcon default_window_icon;                    // 7: pixels referenced in place
  std::optional<WindowIcon> application_icon;        // none: windows use the default icon
  AssetTable assets;                                 // 8: taken over from start-up
  PermissionData permissions;                        // 9
  std::vector<std::string> global_page_api_scripts;  // 10: extension scripts for the global API

  // The settings of extension `name`, or null when the configuration gives it none (the
  // extension then runs on its defaults).
  const nlohmann::json* extension_settings(std::string_view name) const {
    auto found = manifest.extensions.find(name);
    return found == manifest.extensions.end() ? nullptr : &found->second;
  }
};

}  // namespace ov
