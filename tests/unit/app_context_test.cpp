/*
 * Checks the generated AppContext that build_app_context makes from an empty AssetTable: its
 * version, names and description, the absence of declared windows and extensions, security
 * settings that are all off, the content folder and icon list, the permission data, and the fact
 * that icon pixels and asset streams are shared rather than copied. Each test reads the same
 * cached record through context().
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/default_window_icon.h"

namespace ov {
namespace {

// Built once: the record is constant, and the shell only ever sees it as const.
const AppContext& context() {
  // A function-local static, so every test shares one build and the cost is paid once.
  static const AppContext built = context::build_app_context(AssetTable{});
  return built;
}

bool is_lower_case(std::string_view s) {
  // Each char goes through unsigned char, so bytes above 127 are never passed to isupper as
  // negative values.
  return std::none_of(s.begin(), s.end(), [](unsigned char c) { return std::isupper(c); });
}

TEST(AppContext, PackageVersionIsParsedFromItsText) {
  const SemVer& v = context().package_info.version;
  EXPECT_EQ(v.major, 0u);
  EXPECT_EQ(v.minor, 1u);
  EXPECT_EQ(v.patch, 0u);
  EXPECT_TRUE(v.pre_release.empty());
  EXPECT_TRUE(v.build_metadata.empty());
  // The manifest's text and the parsed version say the same.
  EXPECT_EQ(v.to_string(), context().manifest.identity.version);
}

TEST(AppContext, DescriptionIsTheExactUtf8Bytes) {
  // "Ombrevalline " followed by the five Chinese characters, each three bytes.
  constexpr std::string_view expected =
      "Ombrevalline \xe6\xa1\x8c\xe9\x9d\xa2\xe5\xae\xa2\xe6\x88\xb7\xe7\xab\xaf";
  EXPECT_EQ(context().package_info.description, expected);
  // The first 13 bytes are ASCII and the rest is 15 bytes, 28 in all.
  EXPECT_EQ(context().package_info.description.size(), 28u);
}

TEST(AppContext, NamesHaveTheirCase) {
  const auto& identity = context().manifest.identity;
  EXPECT_EQ(identity.identifier, "us.ombrevalline.desktop");
  EXPECT_TRUE(is_lower_case(identity.identifier));
  EXPECT_EQ(context().package_info.package_name, "ombrevalline-desktop");
  EXPECT_TRUE(is_lower_case(context().package_info.package_name));
  EXPECT_EQ(identity.product_name, "Ombrevalline");
  EXPECT_EQ(context().package_info.name, identity.product_name);
}

TEST(AppContext, NoWindowIsDeclaredAndNoExtensionIsConfigured) {
  EXPECT_TRUE(context().manifest.app.windows.empty());
  EXPECT_TRUE(context().manifest.extensions.empty());
  // The opener then runs on its defaults.
  EXPECT_EQ(context().extension_settings("opener"), nullptr);
}

TEST(AppContext, CapabilityIsReferencedByIdentifierOnly) {
  const auto& capabilities = context().manifest.app.security.capabilities;
  ASSERT_EQ(capabilities.size(), 1u);
  const auto* reference = std::get_if<CapabilityReference>(&capabilities.front());
  // ASSERT_NE stops the test before a null reference is dereferenced.
  ASSERT_NE(reference, nullptr) << "the capability must not be written out inline";
  EXPECT_EQ(reference->identifier, "default");
}

TEST(AppContext, SecuritySensitiveSettingsAreOff) {
  const auto& app = context().manifest.app;
  const auto& security = app.security;
  EXPECT_FALSE(security.content_security_policy.has_value());
  EXPECT_FALSE(security.development_content_security_policy.has_value());
  EXPECT_FALSE(security.freeze_prototype);
  // A plain false flag, not a (possibly empty) list of directives.
  ASSERT_TRUE(std::holds_alternative<bool>(security.csp_rewriting_off));
  // Reading the bool is only valid because the line above confirmed that alternative.
  EXPECT_FALSE(std::get<bool>(security.csp_rewriting_off));
  EXPECT_FALSE(security.file_serving_protocol.enabled);
  EXPECT_TRUE(security.file_serving_protocol.allowed_paths.empty());
  EXPECT_EQ(security.communication_pattern, CommunicationPattern::brownfield);
  EXPECT_FALSE(security.isolation_folder.has_value());
  EXPECT_FALSE(security.extra_response_headers.has_value());
  EXPECT_FALSE(app.global_page_api);
  EXPECT_TRUE(context().global_page_api_scripts.empty());
}

TEST(AppContext, ContentFolderAndIconListInOrder) {
  const auto& content = context().manifest.build.local_content;
  ASSERT_TRUE(content.has_value());
  const auto* folder = std::get_if<ContentFolder>(&*content);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->path, "../dist");
  EXPECT_EQ(
      context().manifest.packaging.icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
}

TEST(AppContext, IconPixelsAndAssetsAreReferencedNotCopied) {
  const WindowIcon& icon = context().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  EXPECT_EQ(icon.rgba.size(), 4096u);
  // The same data pointer shows the context refers to the icon's bytes. 32*32 pixels at 4 bytes
  // each give 4096.
  EXPECT_EQ(icon.rgba.data(), context::default_window_icon().rgba.data());
  EXPECT_FALSE(context().application_icon.has_value());

  static constexpr std::array<std::uint8_t, 1> kStream{0x3b};
  // The arrays are static constexpr, so the storage the built table points into outlives it.
  static constexpr std::array<AssetEntry, 1> kEntries{AssetEntry{"/index.html", kStream}};
  AppContext built = context::build_app_context(AssetTable(kEntries));
  // The entries span must point at kEntries itself, not at a copy.
  EXPECT_EQ(built.assets.entries().data(), kEntries.data());
}

TEST(AppContext, CarriesThePermissionData) {
  // The grants themselves are checked with the permission data; here only that they arrive.
  EXPECT_FALSE(context().permissions.allowed_commands.empty());
  EXPECT_TRUE(context().permissions.global_scopes.contains("opener"));
}

}  // namespace
}  // namespace ov
