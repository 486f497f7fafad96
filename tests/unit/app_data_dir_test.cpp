/*
 * Drives resolve_app_data_dir through a table of environments, using a lookup lambda in place of
 * the real environment. An absolute, non-empty XDG_DATA_HOME wins; otherwise an absolute HOME plus
 * .local/share is used. Anything else fails with a non-empty message. Identifiers that are not a
 * single folder name are refused.
 */
#include "shell/linux/app_data_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
  const char* name;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  // Unset optionals for xdg_data_home and home stand for an unset variable.
  std::optional<std::string> expected;  // none: the folder cannot be named
};

TEST(AppDataDir, FollowsTheXdgDataHomeRules) {
  const Case cases[] = {
      {"xdg data home wins", "/data", "/home/u", "/data/us.ombrevalline.desktop"},
      {"home when xdg is unset", std::nullopt, "/home/u",
       "/home/u/.local/share/us.ombrevalline.desktop"},
      {"a relative xdg is ignored", "rel/data", "/home/u",
       "/home/u/.local/share/us.ombrevalline.desktop"},
      {"an empty xdg is ignored", "", "/home/u", "/home/u/.local/share/us.ombrevalline.desktop"},
      {"xdg alone suffices", "/data", std::nullopt, "/data/us.ombrevalline.desktop"},
      {"neither set", std::nullopt, std::nullopt, std::nullopt},
      {"relative home", std::nullopt, "home/u", std::nullopt},
      {"empty home, relative xdg", "x", "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto env = [&](const char* name) -> const char* {
      const std::optional<std::string>* value = nullptr;
      if (std::string(name) == "XDG_DATA_HOME") value = &c.xdg_data_home;
      if (std::string(name) == "HOME") value = &c.home;
      // The pointer comes from the case's own string, so it stays valid while c is in use.
      return value != nullptr && *value ? (*value)->c_str() : nullptr;
    };
    auto dir = ov::linux_shell::resolve_app_data_dir("us.ombrevalline.desktop", env);
    if (c.expected) {
      ASSERT_TRUE(dir.has_value()) << c.name << ": " << dir.error().message;
      EXPECT_EQ(dir->string(), *c.expected) << c.name;
    } else {
      ASSERT_FALSE(dir.has_value()) << c.name;
      EXPECT_FALSE(dir.error().message.empty()) << c.name;
    }
  }
}

TEST(AppDataDir, RefusesIdentifiersThatAreNotOneFolderName) {
  auto env = [](const char*) -> const char* { return "/home/u"; };
  // The empty name, "." and "..", and names holding a slash must all fail, even with a usable
  // HOME.
  for (const char* identifier : {"", "..", ".", "a/b", "/abs"}) {
    EXPECT_FALSE(ov::linux_shell::resolve_app_data_dir(identifier, env).has_value()) << identifier;
  }
}

}  // namespace
