/*
 * Checks SemVer::parse against the version grammar. Each valid string must split into major,
 * minor, patch, pre-release and build parts and print back unchanged. Each invalid one must fail
 * with a message naming the reason. Parsed values must also order by precedence through <, > and
 * <=>, which ignore build metadata, while == is expected to compare it too.
 */
#include "shell/core/semver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace {

// Each case lists the parts the text must split into. Pre-release identifiers are written as
// strings or unsigned numbers, so the expected list also fixes which identifiers must come out
// numeric: "1.0.0-x.7.z.92" gives string, number, string, number.
TEST(SemVer, ParsesEveryPartAndPrintsItBack) {
  struct Case {
    std::string text;
    std::uint64_t major, minor, patch;
    std::vector<PreReleaseIdentifier> pre_release;
    std::vector<std::string> build;
  };
  const std::vector<Case> cases = {
      {"0.1.0", 0, 1, 0, {}, {}},
      {"10.20.30", 10, 20, 30, {}, {}},
      {"1.0.0-alpha", 1, 0, 0, {std::string("alpha")}, {}},
      {"1.0.0-0.3.7", 1, 0, 0, {0u, 3u, 7u}, {}},
      {"1.0.0-x.7.z.92", 1, 0, 0, {std::string("x"), 7u, std::string("z"), 92u}, {}},
      // A hyphen inside the pre-release belongs to the identifier, not a separator.
      {"1.0.0-alpha-1.--", 1, 0, 0, {std::string("alpha-1"), std::string("--")}, {}},
      // Digits mixed with letters are alphanumeric, so a leading zero is allowed there.
      {"1.0.0-0a.00a", 1, 0, 0, {std::string("0a"), std::string("00a")}, {}},
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      // Build identifiers are not numbers: leading zeros are fine.
      {"1.0.0-beta+exp.sha.5114f85.007",
       1,
       0,
       0,
       {std::string("beta")},
       {"exp", "sha", "5114f85", "007"}},
      {"18446744073709551615.0.0-18446744073709551615", UINT64_MAX, 0, 0, {UINT64_MAX}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = SemVer::parse(c.text);
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre_release);
    EXPECT_EQ(v->build_metadata, c.build);
    // Printing back must reproduce the input byte for byte, so nothing is normalised; the leading
    // zeros of the build identifier "007" must survive the round trip.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

// Each reason is a fragment searched for in the error message, so the test fixes which part is
// blamed but not the full wording. " 1.0.0" and "1.0.0 " show that blanks are not trimmed. The
// last case keeps a NUL byte inside the string and expects it to be read as part of the patch.
TEST(SemVer, RejectsTextOutsideTheGrammarWithAReason) {
  struct Case {
    std::string text;
    std::string reason;  // part of the error message
  };
  // 18446744073709551616 is 2^64, one above UINT64_MAX, so it overflows both as a major version
  // and as a numeric pre-release identifier.
  const std::vector<Case> cases = {
      {"", "three dot-separated numbers"},
      {"1.0", "three dot-separated numbers"},
      {"1.0.0.0", "three dot-separated numbers"},
      {"1..0", "minor version is empty"},
      {"01.0.0", "major version has a leading zero"},
      {"1.00.0", "minor version has a leading zero"},
      {"1.0.a", "patch version is not a number"},
      {"1.0.", "patch version is empty"},
      {"v1.0.0", "major version is not a number"},
      {" 1.0.0", "major version is not a number"},
      {"1.0.0 ", "patch version is not a number"},
      {"-1.0.0", "three dot-separated numbers"},
      {"18446744073709551616.0.0", "major version does not fit in 64 bits"},
      {"1.0.0-", "pre-release has an empty identifier"},
      {"1.0.0-alpha..1", "pre-release has an empty identifier"},
      {"1.0.0-alpha.", "pre-release has an empty identifier"},
      {"1.0.0-01", "pre-release identifier \"01\" has a leading zero"},
      {"1.0.0-18446744073709551616", "does not fit in 64 bits"},
      {"1.0.0-al_pha", "character other than [0-9A-Za-z-]"},
      {"1.0.0-\xc3\xa9t\xc3\xa9", "character other than [0-9A-Za-z-]"},
      {"1.0.0+", "build metadata has an empty identifier"},
      {"1.0.0+a+b", "build metadata has an identifier with a character"},
      {"1.0.0+a..b", "build metadata has an empty identifier"},
      {std::string("1.0.0\0", 6), "patch version is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = SemVer::parse(c.text);
    // The streamed message is only built when ASSERT_FALSE fails, and then v holds a value, so
    // to_string shows what was wrongly accepted.
    ASSERT_FALSE(v) << v->to_string();
    EXPECT_NE(v.error().message.find(c.reason), std::string::npos) << v.error().message;
  }
}

// Returns a default SemVer on failure so callers can keep comparing; the EXPECT_TRUE has already
// marked the test failed and named the text.
SemVer parsed(std::string_view text) {
  auto v = SemVer::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : SemVer{};
}

// The list walks the precedence rules in turn. Numeric identifiers compare as numbers, so 2 < 10,
// and numbers rank below text. A longer identifier list ranks above its own prefix, and any
// pre-release ranks below the same version without one.
TEST(SemVer, OrdersByPrecedence) {
  // Each version ranks strictly below the next one.
  const std::vector<std::string_view> ascending = {
      "0.9.99",     "1.0.0-0",      "1.0.0-1",       "1.0.0-2",
      "1.0.0-10",   "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",      "1.0.1-alpha",  "1.0.1",         "1.1.0",
      "1.10.0",     "2.0.0",        "10.0.0",        "18446744073709551615.0.0",
  };
  // Only neighbouring pairs are compared, 19 steps for 20 versions. Both < and > are checked, so
  // each operator is exercised on its own.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + std::string(ascending[i + 1]));
    SemVer lower = parsed(ascending[i]);
    SemVer higher = parsed(ascending[i + 1]);
    EXPECT_TRUE(lower < higher);
    EXPECT_TRUE(higher > lower);
  }
  // Identifiers compare in ASCII order, so capitals rank first.
  EXPECT_LT(parsed("1.0.0-Beta"), parsed("1.0.0-alpha"));
}

TEST(SemVer, BuildMetadataTakesNoPartInPrecedenceButInEquality) {
  SemVer a = parsed("1.0.0-rc.1+build.1");
  SemVer b = parsed("1.0.0-rc.1+build.2");
  SemVer plain = parsed("1.0.0-rc.1");
  // <=> looks only at the version and pre-release, so differing build metadata and missing
  // metadata both compare equivalent.
  EXPECT_TRUE(std::is_eq(a <=> b));
  EXPECT_TRUE(std::is_eq(a <=> plain));
  // == still compares every part, build metadata included, so the same pairs are unequal here.
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == plain);
  EXPECT_EQ(a, parsed("1.0.0-rc.1+build.1"));
}

}  // namespace
}  // namespace ov
