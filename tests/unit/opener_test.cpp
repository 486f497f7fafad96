/*
 * Tests the opener commands open_url, open_path and reveal_item_in_dir through
 * dispatch_opener_command, with RecordingOs as the OpenerOs so each test sees which targets and
 * folders would be opened and can return chosen failures. Runner bundles permission data, the
 * grant entries that admitted the call, the opener configuration and the recording OS into the
 * CommandContext the dispatcher reads. The tests cover the program's own permission data, scope
 * tables built per test to pin the allow, deny and program rules, argument errors with their exact
 * texts, reveal grouping over a real temporary folder, configuration parsing, and the Linux
 * layer's process launch.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "context/permission_manifests.h"
#include "shell/core/opener/opener_commands.h"
#include "shell/linux/opener_os_linux.h"

namespace ov::opener {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// One open_target request; program is empty when no program was passed on. PrintTo makes gtest
// show mismatches readably.
struct Opened {
  std::string target;
  std::optional<std::string> program;
  friend bool operator==(const Opened&, const Opened&) = default;
  friend void PrintTo(const Opened& o, std::ostream* out) {
    *out << "{" << o.target << ", " << o.program.value_or("(no program)") << "}";
  }
};

// One reveal request: a folder and the items within it, in the order they were passed.
struct Revealed {
  std::string folder;
  std::vector<std::string> items;
  friend bool operator==(const Revealed&, const Revealed&) = default;
  friend void PrintTo(const Revealed& r, std::ostream* out) {
    *out << "{" << r.folder << ":";
    for (const std::string& item : r.items) *out << " " << item;
    *out << "}";
  }
};

// Records what the commands ask of the operating system and answers as told.
class RecordingOs : public OpenerOs {
 public:
  // Records the request, then returns open_error: empty for success, or the text the command is
  // expected to pass back as its failure.
  std::optional<std::string> open_target(const std::string& target,
                                         const std::optional<std::string>& program) override {
    opened.push_back({target, program});
    return open_error;
  }
  // Records the request and returns whatever reveal_result the test has set.
  RevealResult reveal(const std::string& folder, const std::vector<std::string>& items) override {
    revealed.push_back({folder, items});
    return reveal_result;
  }

  std::vector<Opened> opened;
  std::vector<Revealed> revealed;
  // Empty by default, so opening succeeds unless a test sets a failure text.
  std::optional<std::string> open_error;
  RevealResult reveal_result;
};

// Runs one opener command as the bridge does after the permission check admitted it.
struct Runner {
  const PermissionData& data;
  std::vector<const GrantEntry*> admitting;
  OpenerConfig config;
  RecordingOs os;

  // Builds a fresh CommandContext on each call from the current members, so a test can change the
  // OS answers between calls. A command name the dispatcher does not handle comes back as an
  // answer built from the text (not handled), which no expected text matches.
  CommandAnswer run(std::string_view name, const json& args) {
    CommandContext context{data, admitting, config, os};
    auto answer = dispatch_opener_command(name, args, context);
    if (!answer) return {"(not handled)"};
    return *answer;
  }
};

// Built once per test process and shared; Runner holds a reference to it, so it has to outlive
// every Runner.
const PermissionData& program_data() {
  static const PermissionData data = context::build_permission_data();
  return data;
}

// Pointers into the shared data's grant entries for one fully qualified command name, or an empty
// list when that command has none; they stay valid because the data is never rebuilt.
std::vector<const GrantEntry*> program_entries(const std::string& command) {
  std::vector<const GrantEntry*> entries;
  auto found = program_data().allowed_commands.find(command);
  if (found != program_data().allowed_commands.end()) {
    for (const GrantEntry& entry : found->second) entries.push_back(&entry);
  }
  return entries;
}

// Permission data with only an opener global scope (and, optionally, one command scope).
PermissionData scope_data(std::vector<json> allow, std::vector<json> deny = {}) {
  // Sets only the opener global scope; a test that needs command scopes adds them to the result
  // afterwards.
  PermissionData data;
  data.global_scopes["opener"] = ScopeValues{std::move(allow), std::move(deny)};
  return data;
}

// Adds the with member only when a program is given, so nullopt tests an absent key rather than a
// null value.
json with_args(std::string_view key, std::string_view target, std::optional<std::string> with) {
  json args{{key, target}};
  if (with) args["with"] = *with;
  return args;
}

// ---- open_url with the program's own permission data ----------------------------------------

TEST(OpenUrlProgramData, AdmitsExactlyTheFourSchemesWithoutAProgram) {
  struct Case {
    const char* url;
    std::optional<std::string> with;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"mailto:someone@example.com", {}, {}},
      {"https://example.com/a?b=c#d", {}, {}},
      {"http://example.com/", {}, {}},
      {"tel:+15551234567", {}, {}},
      {"https://", {}, {}},
      {"HTTPS://EXAMPLE.COM/", {}, "Not allowed to open url HTTPS://EXAMPLE.COM/"},
      {"Mailto:someone@example.com", {}, "Not allowed to open url Mailto:someone@example.com"},
      {"ftp://example.com/file", {}, "Not allowed to open url ftp://example.com/file"},
      {"file:///etc/passwd", {}, "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", {}, "Not allowed to open url javascript:alert(1)"},
      {"https:example.com", {}, "Not allowed to open url https:example.com"},
      {" https://example.com", {}, "Not allowed to open url  https://example.com"},
      {"", {}, "Not allowed to open url "},
      {"https://example.com/", "firefox",
       "Not allowed to open url https://example.com/ with firefox"},
      {"https://example.com/", "inAppBrowser",
       "Not allowed to open url https://example.com/ with inAppBrowser"},
      {"mailto:someone@example.com", "",
       "Not allowed to open url mailto:someone@example.com with "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + (c.with ? " with " + *c.with : std::string()));
    // A new Runner per case, so opened holds only this case's request.
    Runner runner{program_data(), program_entries("plugin:opener|open_url"), {}, {}};
    CommandAnswer answer = runner.run("open_url", with_args("url", c.url, c.with));
    EXPECT_EQ(answer.failure, c.failure);
    if (c.failure) {
      EXPECT_TRUE(runner.os.opened.empty());
    } else {
      // An admitted URL reaches the OS unchanged and with no program.
      EXPECT_EQ(runner.os.opened, (std::vector<Opened>{{c.url, std::nullopt}}));
    }
  }
}

TEST(OpenUrlProgramData, NullProgramCountsAsNone) {
  Runner runner{program_data(), program_entries("plugin:opener|open_url"), {}, {}};
  // A null with member is treated the same as an absent one.
  EXPECT_TRUE(runner.run("open_url", {{"url", "https://example.com/"}, {"with", nullptr}}).ok());
  EXPECT_EQ(runner.os.opened, (std::vector<Opened>{{"https://example.com/", std::nullopt}}));
}

TEST(OpenUrlProgramData, OpenPathRefusedForEveryPath) {
  // With no admitting entries, open_path is refused even for a path that looks like a URL.
  Runner runner{program_data(), {}, {}, {}};
  EXPECT_EQ(runner.run("open_path", {{"path", "/tmp"}}).failure, "Not allowed to open path /tmp");
  EXPECT_EQ(runner.run("open_path", {{"path", "https://example.com/"}}).failure,
            "Not allowed to open path https://example.com/");
  EXPECT_TRUE(runner.os.opened.empty());
}

TEST(OpenCommands, BadArgumentsGetTheInvalidArgsText) {
  struct Case {
    const char* command;
    json args;
    const char* failure;
  };
  // The text names the key being read and the JSON type found there. Non-object arguments such as
  // null or an array read as missing the key, and key names are case-sensitive, so URL does not
  // count as url.
  const Case cases[] = {
      {"open_url", json::object(),
       "invalid args `url` for command `open_url`: missing required key url"},
      {"open_url", nullptr, "invalid args `url` for command `open_url`: missing required key url"},
      {"open_url", json::array({"https://example.com/"}),
       "invalid args `url` for command `open_url`: missing required key url"},
      {"open_url",
       {{"URL", "https://example.com/"}},
       "invalid args `url` for command `open_url`: missing required key url"},
      {"open_url",
       {{"url", 5}},
       "invalid args `url` for command `open_url`: invalid type: number, expected a string"},
      {"open_url",
       {{"url", nullptr}},
       "invalid args `url` for command `open_url`: invalid type: null, expected a string"},
      {"open_url",
       {{"url", {{"href", "https://example.com/"}}}},
       "invalid args `url` for command `open_url`: invalid type: object, expected a string"},
      {"open_url",
       {{"url", "https://example.com/"}, {"with", true}},
       "invalid args `with` for command `open_url`: invalid type: boolean, expected a string"},
      {"open_path",
       {{"with", "vim"}},
       "invalid args `path` for command `open_path`: missing required key path"},
      {"open_path",
       {{"path", json::array()}},
       "invalid args `path` for command `open_path`: invalid type: array, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Runner runner{program_data(), program_entries("plugin:opener|open_url"), {}, {}};
    EXPECT_EQ(runner.run(c.command, c.args).failure, c.failure);
    // Argument errors are reported before the OS is ever asked.
    EXPECT_TRUE(runner.os.opened.empty());
  }
}

// ---- Scope rules, with scope tables of the test's own ---------------------------------------

TEST(OpenerScope, DenyBeatsAllowAndPathEntriesNeverMatchUrls) {
  // Allows every https URL and every path; denies one host, every http URL, and a path entry
  // written like an https pattern.
  PermissionData data = scope_data(
      {{{"url", "https://*"}}, {{"path", "*"}}},
      {{{"url", "https://evil.example/*"}}, {{"path", "https://*"}}, {{"url", "http://*"}}});
  struct Case {
    const char* url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://good.example/", true},      // the path deny entry does not touch URLs
      {"https://evil.example/x", false},    // denied although allowed
      {"https://evil.example.org/", true},  // "*" in the deny entry starts after the "/"
      {"http://good.example/", false},      // only denied
      {"mailto:a@b.example", false},        // a path entry "*" allows no URL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Runner runner{data, {}, {}, {}};
    CommandAnswer answer = runner.run("open_url", {{"url", c.url}});
    // The failure text, when present, is printed to explain a mismatch.
    EXPECT_EQ(answer.ok(), c.admitted) << answer.failure.value_or("");
    EXPECT_EQ(runner.os.opened.size(), c.admitted ? 1u : 0u);
  }
}

TEST(OpenerScope, ProgramRequirementOfAnEntry) {
  struct Case {
    json app;  // null: no "app" member
    std::optional<std::string> with;
    bool admitted;
  };
  // With no app member, only calls without a program are admitted; true admits any program or
  // none; false admits nothing; a string admits only that exact program name, compared
  // case-sensitively and without path lookup; an empty string admits an empty program name.
  const Case cases[] = {
      {nullptr, {}, true},
      {nullptr, "vlc", false},
      {true, {}, true},
      {true, "vlc", true},
      {true, "inAppBrowser", true},
      {false, {}, false},
      {false, "vlc", false},
      {"vlc", "vlc", true},
      {"vlc", "VLC", false},
      {"vlc", "/usr/bin/vlc", false},
      {"vlc", {}, false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    json entry{{"url", "https://*"}};
    if (!c.app.is_null()) entry["app"] = c.app;
    SCOPED_TRACE(entry.dump() + (c.with ? " with " + *c.with : std::string(" without program")));
    PermissionData data = scope_data({entry});
    Runner runner{data, {}, {}, {}};
    CommandAnswer answer = runner.run("open_url", with_args("url", "https://example.com/", c.with));
    EXPECT_EQ(answer.ok(), c.admitted) << answer.failure.value_or("");
  }
}

TEST(OpenerScope, DenyEntryAppliesOnlyToItsProgram) {
  // The deny entry names one program, so it applies only when that exact program is requested.
  PermissionData data = scope_data({{{"url", "https://*"}, {"app", true}}},
                                   {{{"url", "https://*"}, {"app", "curl"}}});
  Runner runner{data, {}, {}, {}};
  EXPECT_EQ(runner.run("open_url", with_args("url", "https://x.example/", "curl")).failure,
            "Not allowed to open url https://x.example/ with curl");
  EXPECT_TRUE(runner.run("open_url", with_args("url", "https://x.example/", "wget")).ok());
  // A request without a program does not match a deny entry that names one.
  EXPECT_TRUE(runner.run("open_url", with_args("url", "https://x.example/", std::nullopt)).ok());
}

// An admitted inAppBrowser request is recorded with no program, while any other program is passed
// on unchanged.
TEST(OpenerScope, AdmittedInAppBrowserOpensWithTheDefaultHandler) {
  PermissionData data = scope_data({{{"url", "https://*"}, {"app", true}}});
  Runner runner{data, {}, {}, {}};
  ASSERT_TRUE(runner.run("open_url", with_args("url", "https://a.example/", "inAppBrowser")).ok());
  ASSERT_TRUE(runner.run("open_url", with_args("url", "https://b.example/", "firefox")).ok());
  EXPECT_EQ(runner.os.opened, (std::vector<Opened>{{"https://a.example/", std::nullopt},
                                                   {"https://b.example/", "firefox"}}));
}

TEST(OpenerScope, CommandScopesOfTheAdmittingEntriesJoinTheGlobalScope) {
  PermissionData data = scope_data({{{"url", "https://*"}}});
  // Scope tables are keyed by the index that a grant entry carries; this one adds a mailto allow
  // and a deny for one https host.
  data.command_scopes[7] = ScopeValues{{{{"url", "mailto:*"}}}, {{{"url", "https://blocked/*"}}}};
  GrantEntry with_scope{LocalGrantOrigin{}, {}, {}, 7};
  GrantEntry without_scope{LocalGrantOrigin{}, {}, {}, std::nullopt};
  GrantEntry unknown_scope{LocalGrantOrigin{}, {}, {}, 99};

  struct Case {
    std::vector<const GrantEntry*> entries;
    const char* url;
    bool admitted;
  };
  // An entry's scope index joins its table's rules to the global scope, and a deny from any
  // admitting entry applies. An entry without an index adds nothing, and an index with no table,
  // such as 99, is passed over without failing.
  const Case cases[] = {
      {{&with_scope}, "mailto:a@b.example", true},
      {{&with_scope}, "https://blocked/x", false},
      {{&without_scope, &with_scope}, "https://blocked/x", false},
      {{&without_scope}, "mailto:a@b.example", false},
      {{&without_scope}, "https://blocked/x", true},
      {{&unknown_scope}, "https://blocked/x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Runner runner{data, c.entries, {}, {}};
    EXPECT_EQ(runner.run("open_url", {{"url", c.url}}).ok(), c.admitted);
  }
}

TEST(OpenerScope, UnreadableScopeValueFailsTheCommandAndNamesTheValue) {
  // Each value is malformed in its own way: not an object, no url or path key, a value of the
  // wrong type, an app of the wrong type, or a glob with a reversed character range.
  const json bad_values[] = {
      5,
      "https://*",
      nullptr,
      json::array({"https://*"}),
      json::object(),
      {{"app", true}},
      {{"url", 5}},
      {{"url", "https://*"}, {"app", 3}},
      {{"path", "/tmp/*"}, {"app", json::array()}},
      {{"url", "https://[z-a]"}},
  };
  for (const json& bad : bad_values) {
    SCOPED_TRACE(bad.dump());
    for (bool in_deny : {false, true}) {
      std::vector<json> good{{{"url", "https://*"}}};
      // in_deny puts the bad value in the deny list; otherwise it follows a valid allow entry,
      // which still does not save the command.
      PermissionData data = in_deny ? scope_data(good, {bad}) : scope_data({good[0], bad});
      Runner runner{data, {}, {}, {}};
      CommandAnswer answer = runner.run("open_url", {{"url", "https://example.com/"}});
      ASSERT_TRUE(answer.failure);
      // rfind with position 0 checks for the prefix: the failure must start with the fixed text
      // and contain the bad entry's JSON dump.
      EXPECT_EQ(answer.failure->rfind("error deserializing scope: ", 0), 0u) << *answer.failure;
      EXPECT_NE(answer.failure->find(bad.dump()), std::string::npos) << *answer.failure;
      EXPECT_TRUE(runner.os.opened.empty());
    }
  }
}

TEST(OpenerScope, OperatingSystemFailureIsTheAnswer) {
  PermissionData data = scope_data({{{"url", "https://*"}}});
  Runner runner{data, {}, {}, {}};
  // The OS failure text becomes the command's failure word for word.
  runner.os.open_error = "No application is registered as handling this file";
  EXPECT_EQ(runner.run("open_url", {{"url", "https://example.com/"}}).failure,
            "No application is registered as handling this file");
}

TEST(OpenerScope, PathEntriesStayInOneFolderAndHonourTheLeadingDotSetting) {
  PermissionData data = scope_data({{{"path", "/home/me/*"}}, {{"url", "/etc/*"}}});
  struct Case {
    const char* path;
    std::optional<bool> literal_dot;
    bool admitted;
  };
  // In a path entry, * does not cross a slash, so subfolders and .. escapes are refused; a leading
  // dot matches * unless requireLiteralLeadingDot is true; a URL entry never admits a path.
  const Case cases[] = {
      {"/home/me/notes.txt", {}, true},
      {"/home/me/sub/notes.txt", {}, false},
      {"/home/me/../../etc/passwd", {}, false},
      {"/home/me/.bashrc", {}, true},
      {"/home/me/.bashrc", false, true},
      {"/home/me/.bashrc", true, false},
      {"/home/me/a.b", true, true},
      {"/etc/passwd", {}, false},  // a URL entry never admits a path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The case's leading-dot setting goes into the configuration, so each run sees its own value.
    Runner runner{data, {}, OpenerConfig{c.literal_dot}, {}};
    CommandAnswer answer = runner.run("open_path", {{"path", c.path}});
    if (c.admitted) {
      EXPECT_TRUE(answer.ok()) << *answer.failure;
      EXPECT_EQ(runner.os.opened, (std::vector<Opened>{{c.path, std::nullopt}}));
    } else {
      EXPECT_EQ(answer.failure, std::string("Not allowed to open path ") + c.path);
    }
  }
  // The path entry has no app member, so naming a program fails, and the text ends with " with "
  // and the program.
  Runner runner{data, {}, {}, {}};
  EXPECT_EQ(runner.run("open_path", with_args("path", "/home/me/a", "vim")).failure,
            "Not allowed to open path /home/me/a with vim");
}

// ---- reveal_item_in_dir ---------------------------------------------------------------------

// Two folders with files in a fresh temporary folder, removed afterwards.
class RevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern ends up holding the created folder's path.
    std::string pattern = (fs::temp_directory_path() / "opener-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "one");
    fs::create_directories(root_ / "two");
    // Each file holds one byte, which is enough for it to exist.
    for (const char* name : {"one/a", "one/b", "two/c"}) std::ofstream(root_ / name) << "x";
  }
  // Removes the whole temporary tree, including any links a test created.
  void TearDown() override { fs::remove_all(root_); }

  std::string at(const char* relative) const { return (root_ / relative).string(); }

  CommandAnswer reveal(const json& paths) {
    return runner_.run("reveal_item_in_dir", {{"paths", paths}});
  }

  fs::path root_;
  // Admitted by the program's own grant entries for reveal_item_in_dir.
  Runner runner_{program_data(), program_entries("plugin:opener|reveal_item_in_dir"), {}, {}};
};

TEST_F(RevealTest, OneCallPerFolderInOrderOfFirstAppearance) {
  // Items are grouped by parent folder, one reveal request per folder, with folders in order of
  // first appearance and items in the order given.
  ASSERT_TRUE(reveal({at("two/c"), at("one/a"), at("one/b")}).ok());
  EXPECT_EQ(runner_.os.revealed, (std::vector<Revealed>{{at("two"), {at("two/c")}},
                                                        {at("one"), {at("one/a"), at("one/b")}}}));
}

TEST_F(RevealTest, PathsAreMadeAbsoluteByNameWithoutFollowingLinks) {
  fs::create_directory_symlink(root_ / "two", root_ / "link");
  const fs::path previous = fs::current_path();
  // Relative paths resolve against the current folder, which is restored before any assertion, so
  // a failing check cannot leave it changed.
  fs::current_path(root_);
  CommandAnswer answer = reveal({"one/./a", "two/../one/b", "one/", "link/c", "."});
  fs::current_path(previous);
  ASSERT_TRUE(answer.ok()) << *answer.failure;
  // Paths are normalised by name only: one/ becomes the item one in the root, link/c keeps the
  // link's name rather than its target, and . becomes the root itself, revealed in its parent.
  EXPECT_EQ(runner_.os.revealed,
            (std::vector<Revealed>{{at("one"), {at("one/a"), at("one/b")}},
                                   {root_.string(), {at("one")}},
                                   {at("link"), {at("link/c")}},
                                   {root_.parent_path().string(), {root_.string()}}}));
}

TEST_F(RevealTest, FirstBadPathEndsTheCommandBeforeAnyCall) {
  struct Case {
    std::vector<std::string> paths;
    std::string failure;
  };
  // A first pass over the paths, in order, reports the first that is empty, holds a NUL or does
  // not exist. Parents are found only after that, so / fails for lacking a parent only when every
  // path exists, and no reveal request is made in any of these cases.
  const Case cases[] = {
      {{at("one/a"), at("one/missing"), at("two/c")}, "path doesn't exist"},
      {{at("one/a"), "", at("one/missing")}, "cannot make an empty path absolute"},
      {{at("one/a"), at("one/a") + std::string(1, '\0') + "x"},
       "strings passed to WinAPI cannot contain NULs"},
      {{at("one/missing"), ""}, "path doesn't exist"},
      {{"/"}, "Path doesn't have a parent: /"},
      {{at("one/a"), "/"}, "Path doesn't have a parent: /"},
      {{"/", at("one/missing")}, "path doesn't exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    // The fixture lives across the loop, so each case clears the earlier requests.
    runner_.os.revealed.clear();
    EXPECT_EQ(reveal(c.paths).failure, c.failure);
    EXPECT_TRUE(runner_.os.revealed.empty());
  }
}

TEST_F(RevealTest, FileManagerFailureIsIgnoredButAnUnconvertiblePathIsNot) {
  // A result carrying only an error text counts as success, and the next folder is still tried.
  runner_.os.reveal_result.error = "The name org.freedesktop.FileManager1 was not provided";
  EXPECT_TRUE(reveal({at("one/a"), at("two/c")}).ok());
  EXPECT_EQ(runner_.os.revealed.size(), 2u);

  runner_.os.revealed.clear();
  // A result whose first member names a path fails the command with that path quoted, and the
  // folders after it are not tried.
  runner_.os.reveal_result = RevealResult{at("one/a"), std::nullopt};
  EXPECT_EQ(reveal({at("one/a"), at("two/c")}).failure,
            "Failed to convert path '" + at("one/a") + "' to ITEMIDLIST");
  EXPECT_EQ(runner_.os.revealed.size(), 1u);  // the second folder is not tried
}

TEST_F(RevealTest, BadArgumentsGetTheInvalidArgsText) {
  struct Case {
    json args;
    const char* failure;
  };
  // paths must be an array of strings: a string or null is refused as not a list, and the first
  // element that is not a string is named by its type.
  const Case cases[] = {
      {json::object(),
       "invalid args `paths` for command `reveal_item_in_dir`: missing required key paths"},
      {{{"paths", at("one/a")}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string, expected a "
       "list of strings"},
      {{{"paths", nullptr}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: null, expected a "
       "list of strings"},
      {{{"paths", {at("one/a"), 1}}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: number, expected a "
       "string"},
      {{{"paths", {{at("one/a")}}}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: array, expected a "
       "string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(runner_.run("reveal_item_in_dir", c.args).failure, c.failure);
  }
  // No argument error reaches the OS.
  EXPECT_TRUE(runner_.os.revealed.empty());
}

// ---- Dispatch and configuration -------------------------------------------------------------

TEST(OpenerDispatch, OnlyTheThreeBareCommandNamesAreHandled) {
  PermissionData data = scope_data({{{"url", "https://*"}}});
  RecordingOs os;
  OpenerConfig config;
  CommandContext context{data, {}, config, os};
  // The arguments hold both url and paths, so open_url and reveal_item_in_dir each find their key,
  // while open_path fails on its missing path key.
  const json args{{"url", "https://example.com/"}, {"paths", json::array()}};
  for (const char* name : {"open_url", "open_path", "reveal_item_in_dir"}) {
    EXPECT_TRUE(dispatch_opener_command(name, args, context).has_value()) << name;
  }
  // Names are matched exactly: no case folding, no prefix and no trailing space.
  for (const char* name : {"", "OPEN_URL", "plugin:opener|open_url", "open_url ", "openUrl"}) {
    EXPECT_FALSE(dispatch_opener_command(name, args, context).has_value()) << name;
  }
  // Only open_url reaches the opener, since open_path stopped at its arguments and reveal requests
  // are kept apart, so opened holds one request.
  EXPECT_EQ(os.opened, (std::vector<Opened>{{"https://example.com/", std::nullopt}}));
}

TEST(OpenerConfiguration, ReadsTheLeadingDotSetting) {
  struct Case {
    json config;
    std::optional<bool> literal_dot;
    bool valid;
  };
  // A null configuration, an empty object or a null setting leaves the setting unset; a setting
  // that is not a boolean, or a configuration that is not an object, makes the whole configuration
  // invalid.
  const Case cases[] = {
      {nullptr, {}, true},
      {json::object(), {}, true},
      {{{"requireLiteralLeadingDot", nullptr}}, {}, true},
      {{{"requireLiteralLeadingDot", true}}, true, true},
      {{{"requireLiteralLeadingDot", false}}, false, true},
      {{{"requireLiteralLeadingDot", "true"}}, {}, false},
      {json::array(), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.dump());
    auto config = read_opener_config(c.config);
    ASSERT_EQ(config.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(config->require_literal_leading_dot, c.literal_dot);
    }
  }
}

// ---- The Linux layer: only what runs headless and touches nothing outside a temp folder ----

class LinuxOpenerOsTest : public RevealTest {};

// A named program gets the target as its one argument, with no shell in between.
TEST_F(LinuxOpenerOsTest, NamedProgramGetsTheTargetAsOneUninterpretedArgument) {
  // The script's name contains a space, so launching it needs no quoting either.
  const fs::path script = root_ / "record args";
  const fs::path out = root_ / "args";
  const fs::path witness = root_ / "pwned";
  {
    std::ofstream file(script);
    // The script writes its argument count and first argument to a temporary file and then renames
    // it, so the polling loop only ever sees the finished output.
    file << "#!/bin/sh\n"
         << "{ echo \"$#\"; printf '%s' \"$1\"; } > '" << out.string() << ".tmp'\n"
         << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  // owner_all includes execute permission, which the launch needs.
  fs::permissions(script, fs::perms::owner_all);

  // The target is full of shell metacharacters; the witness file would appear only if some shell
  // interpreted them.
  const std::string target =
      "a b;$(touch " + witness.string() + ") `touch " + witness.string() + "` | > \"'\\ *";
  LinuxOpenerOs os;
  // nullopt means the launch succeeded; the program runs on its own, hence the polling for its
  // output.
  ASSERT_EQ(os.open_target(target, script.string()), std::nullopt);

  // Polls every 20 ms for up to 10 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(out));
  std::stringstream recorded;
  recorded << std::ifstream(out).rdbuf();
  // One argument, passed byte for byte.
  EXPECT_EQ(recorded.str(), "1\n" + target);
  EXPECT_FALSE(fs::exists(witness));
}

TEST_F(LinuxOpenerOsTest, FailuresComeBackAsText) {
  LinuxOpenerOs os;
  // The error text for a missing program includes the program's path.
  auto missing = os.open_target("x", at("no such program"));
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("no such program"), std::string::npos) << *missing;

  // The length-3 constructor keeps the embedded NUL, which has to be refused with a text that
  // mentions NUL.
  auto nul = os.open_target(std::string("x\0y", 3), at("no such program"));
  ASSERT_TRUE(nul);
  EXPECT_NE(nul->find("NUL"), std::string::npos) << *nul;
}

}  // namespace
}  // namespace ov::opener
