/*
 * Builds the program's application context from constants alone, taking only the embedded asset
 * table from the caller. build_app_context fills the record in one braced initialisation: a
 * manifest that states every field, package information drawn from the identity constants, the
 * default window icon, the moved-in assets and the permission data resolved in
 * permission_manifests.cpp. The same version and product name constants feed both the manifest and
 * the package information, so the two cannot disagree. The version parse and the permission
 * resolution abort the process on failure instead of returning an error.
 */
#include "context/app_context.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "context/default_window_icon.h"
#include "context/identity.h"
#include "context/permission_manifests.h"
#include "shell/core/semver.h"

namespace ov::context {
namespace {

using std::nullopt;

// The version text is a constant, so a parse failure means the build itself is wrong.
SemVer package_version() {
  // kVersion is the constant 0.1.0 from identity.h, so an edit that makes it unparsable stops
  // every start at this point rather than at some later use of the version.
  auto parsed = SemVer::parse(kVersion);
  if (!parsed) {
    // The parser's message goes to stderr first, since abort prints nothing of its own.
    std::fprintf(stderr, "%s\n", parsed.error().message.c_str());
    std::abort();
  }
  // Moves the parsed SemVer out of the result so the caller receives the value itself, not the
  // wrapper.
  return std::move(parsed).value();
}

// Every value is stated, "not set" and "none" included, in the order of the record's groups.
AppManifest manifest() {
  // Designated initialisers must follow each struct's declaration order, so a field added to any
  // of these groups has to be inserted at its declared position here; an out-of-order designator
  // does not compile. The capability reference default names the one capability built in
  // permission_manifests.cpp, and global_page_api being false matches the empty
  // global_page_api_scripts set in build_app_context.
  return AppManifest{
      .identity =
          {
              .schema = nullopt,
              .product_name = std::string(kProductName),
              .main_executable_name = nullopt,
              .version = std::string(kVersion),
              .identifier = std::string(kIdentifier),
          },
      .app =
          {
              // The one window, "main", is made in code by the setup hook.
              .windows = {},
              .security =
                  {
                      .content_security_policy = nullopt,
                      .development_content_security_policy = nullopt,
                      .freeze_prototype = false,
                      .csp_rewriting_off = false,
                      .file_serving_protocol = {.enabled = false, .allowed_paths = {}},
                      .communication_pattern = CommunicationPattern::brownfield,
                      .isolation_folder = nullopt,
                      .capabilities = {CapabilityReference{.identifier = "default"}},
                      .extra_response_headers = nullopt,
                  },
              .tray_icon = nullopt,
              .private_macos_window_interface = false,
              .global_page_api = false,
              .gtk_application_id_from_identifier = false,
          },
      .build =
          {
              .runner = nullopt,
              .development_server_url = nullopt,
              .local_content = ContentFolder{.path = "../dist"},
              .before_development_command = nullopt,
              .before_build_command = nullopt,
              .before_packaging_command = nullopt,
              .features = nullopt,
              .remove_unused_commands = false,
              .additional_watched_folders = {},
          },
      .packaging =
          {
              .active = true,
              .targets = AllTargets{},
              .updater_artifacts = false,
              .publisher = nullopt,
              .homepage = nullopt,
              .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                        "icons/icon.icns", "icons/icon.ico"},
              .resources = nullopt,
              .copyright = nullopt,
              .licence = nullopt,
              .licence_file = nullopt,
              .category = nullopt,
              .file_associations = nullopt,
              .short_description = nullopt,
              .long_description = nullopt,
              .use_local_tools_folder = false,
              .external_binaries = nullopt,
              .windows =
                  {
                      .digest_algorithm = nullopt,
                      .certificate_thumbprint = nullopt,
                      .timestamp_url = nullopt,
                      .time_stamp_protocol = false,
                      .webview_install = {.mode = WebViewInstallMode::download_bootstrapper,
                                          .silent = true},
                      .fixed_webview_runtime_path = nullopt,
                      .allow_downgrades = true,
                      .msi_options = nullopt,
                      .nsis_options = nullopt,
                      .custom_signing_command = nullopt,
                  },
              .appimage = {.include_media_framework = false, .files = {}},
              .debian =
                  {
                      .depends = nullopt,
                      .recommends = nullopt,
                      .provides = nullopt,
                      .conflicts = nullopt,
                      .replaces = nullopt,
                      .files = {},
                      .section = nullopt,
                      .priority = nullopt,
                      .changelog = nullopt,
                      .desktop_template = nullopt,
                      .pre_install_script = nullopt,
                      .post_install_script = nullopt,
                      .pre_remove_script = nullopt,
                      .post_remove_script = nullopt,
                  },
              .rpm =
                  {
                      .release = "1",
                      .epoch = 0,
                      .depends = nullopt,
                      .recommends = nullopt,
                      .provides = nullopt,
                      .conflicts = nullopt,
                      .obsoletes = nullopt,
                      .files = {},
                      .desktop_template = nullopt,
                      .pre_install_script = nullopt,
                      .post_install_script = nullopt,
                      .pre_remove_script = nullopt,
                      .post_remove_script = nullopt,
                      .compression = nullopt,
                  },
              .macos =
                  {
                      .minimum_system_version = "10.13",
                      .hardened_runtime = true,
                      .frameworks = nullopt,
                      .bundle_version = nullopt,
                      .bundle_name = nullopt,
                      .exception_domain = nullopt,
                      .signing_identity = nullopt,
                      .provider_short_name = nullopt,
                      .entitlements = nullopt,
                      .files = {},
                      .disk_image =
                          {
                              .background = nullopt,
                              .window_position = nullopt,
                              .window_size = {.width = 660, .height = 400},
                              .application_icon_position = {.x = 180, .y = 170},
                              .applications_folder_position = {.x = 480, .y = 170},
                          },
                  },
              .ios =
                  {
                      .minimum_system_version = "14.0",
                      .template_path = nullopt,
                      .frameworks = nullopt,
                      .development_team = nullopt,
                      .bundle_version = nullopt,
                  },
              .android =
                  {
                      .minimum_sdk_version = 24,
                      .version_code = nullopt,
                      .auto_increment_version_code = false,
                  },
          },
      // No extension is given settings; the opener runs on its defaults.
      .extensions = {},
  };
}

}  // namespace

// Takes the asset table by value and moves it into the record, so the caller hands over its table.
// Each call rebuilds the whole context, permission resolution included; the start-up path calls it
// once, on a thread of its own with an 8 MiB stack, and keeps the result.
AppContext build_app_context(AssetTable assets) {
  // Braced initialisers are evaluated in written order, so the manifest is built first, the
  // version is parsed while the package information is filled in, and the permission data is
  // resolved near the end. application_icon stays unset and global_page_api_scripts stays empty.
  return AppContext{
      .manifest = manifest(),
      .package_info =
          {
              .name = std::string(kProductName),
              .version = package_version(),
              .authors = kAuthors,
              .description = kDescription,
              .package_name = kPackageName,
          },
      .default_window_icon = default_window_icon(),
      .application_icon = nullopt,
      .assets = std::move(assets),
      .permissions = build_permission_data(),
      .global_page_api_scripts = {},
  };
}

}  // namespace ov::context
