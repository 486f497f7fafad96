/*
 * Checks WildcardPattern, which compiles a glob-like pattern once and then matches whole texts
 * against it under WildcardOptions. Matching works on UTF-8 characters rather than bytes, with
 * '*', '?' and bracket classes. Two options restrict what the wildcards may take: a '/', and a dot
 * that starts the text or follows '/'. Compilation reports unclosed classes and reversed ranges
 * with the pattern quoted. A final test bounds matching time on a pattern that would blow up a
 * backtracking matcher.
 */
#include "shell/core/wildcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ov {
namespace {

// Default options let '*', '?' and classes take any character, '/' and leading dots included.
constexpr WildcardOptions kPlain{};
// A '/' in the text must be matched by a literal '/' in the pattern.
constexpr WildcardOptions kSeparator{.require_literal_separator = true};
// A dot at the start of the text or just after '/' must be matched by a literal dot.
constexpr WildcardOptions kLeadingDot{.require_literal_leading_dot = true};
// Both restrictions together, used by the last two cases of LiteralSeparatorAndLeadingDot.
constexpr WildcardOptions kBoth{.require_literal_separator = true,
                                .require_literal_leading_dot = true};

// One table row; why goes into the trace, so a failing row shows its reason next to the pattern
// and text.
struct MatchCase {
  std::string pattern;
  std::string text;
  WildcardOptions options;
  bool matches;
  const char* why;
};

// A pattern that fails to compile ends this helper through ASSERT_TRUE, so the remaining rows of
// that table are skipped and the compile message is reported.
void run(const std::vector<MatchCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": \"" + c.pattern + "\" vs \"" + c.text + "\"");
    auto pattern = WildcardPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.text, c.options), c.matches);
  }
}

// Matching is anchored at both ends and exact for literals. Backslash has no escaping role, so a
// star after it still acts as a wildcard.
TEST(Wildcard, LiteralsAndWholeTextMatching) {
  run({
      {"main", "main", kPlain, true, "a label matches itself"},
      {"main", "Main", kPlain, false, "case-sensitive"},
      {"main", "main2", kPlain, false, "the whole text must match"},
      {"main", "xmain", kPlain, false, "the whole text must match"},
      {"main", "", kPlain, false, "empty text"},
      {"", "", kPlain, true, "empty pattern matches only empty text"},
      {"", "a", kPlain, false, "empty pattern matches only empty text"},
      {"a\\b", "a\\b", kPlain, true, "backslash is an ordinary character"},
      {"a\\*", "a\\xyz", kPlain, true, "backslash does not escape the star"},
      {"a\\*", "a*", kPlain, false, "backslash does not escape the star"},
  });
}

TEST(Wildcard, StarQuestionMarkAndUrls) {
  run({
      {"https://*", "https://example.com/a/b?c#d", kPlain, true, "star crosses '/'"},
      {"https://*", "https://", kPlain, true, "star matches nothing"},
      {"https://*", "HTTPS://example.com/", kPlain, false, "scheme in capitals"},
      {"https://*", "http://example.com/", kPlain, false, "other scheme"},
      {"https://*", " https://example.com/", kPlain, false, "leading blank"},
      {"mailto:*", "mailto:someone@example.com", kPlain, true, "mail link"},
      {"http://*", "https://example.com", kPlain, false, "'s' is not ':'"},
      {"*", "", kPlain, true, "star alone matches empty text"},
      {"*", ".hidden/.x", kPlain, true, "leading dots need no literal by default"},
      {"a*b*c", "aXbYc", kPlain, true, "two stars"},
      {"a*b*c", "abc", kPlain, true, "two empty stars"},
      {"a*b*c", "aXbYcZ", kPlain, false, "text goes on after the last literal"},
      {"a*c", "abcbc", kPlain, true, "star must take the last 'c'"},
      {"*a", "aaa", kPlain, true, "star backs off to leave the last 'a'"},
      {"a**b", "axxb", kPlain, true, "two stars act as one"},
      {"?", "a", kPlain, true, "one character"},
      {"?", "", kPlain, false, "question mark needs a character"},
      {"?", "ab", kPlain, false, "exactly one"},
      {"??", "\xc3\xa9\xe6\xa1\x8c", kPlain, true, "'?' takes a whole UTF-8 character"},
      {"?", "\xc3\xa9", kPlain, true, "one two-byte character"},
      {"\xe6\xa1\x8c*", "\xe6\xa1\x8c\xe9\x9d\xa2", kPlain, true, "non-ASCII literal"},
      {"?", "\xff", kPlain, true, "an invalid byte counts as one character"},
      {"a\xff", "a\xff", kPlain, true, "invalid bytes match themselves"},
      {"a\xfe", "a\xff", kPlain, false, "and nothing else"},
  });
}

// A leading '!' or '^' negates the class. ']' directly after '[' or after the negation is a
// member, '-' first or last is literal, and '*', '?' and '[' inside brackets are ordinary members.
// Ranges compare whole characters, so multi-byte characters can bound a range.
TEST(Wildcard, CharacterClasses) {
  run({
      {"[abc]", "b", kPlain, true, "member"},
      {"[abc]", "d", kPlain, false, "not a member"},
      {"[abc]", "", kPlain, false, "a class needs a character"},
      {"[a-c]x", "bx", kPlain, true, "range"},
      {"[a-c]", "B", kPlain, false, "ranges are case-sensitive"},
      {"[0-9a-f]", "e", kPlain, true, "two ranges"},
      {"[!a-c]", "d", kPlain, true, "negated class"},
      {"[!a-c]", "b", kPlain, false, "negated class"},
      {"[^a-c]", "b", kPlain, false, "caret negates too"},
      {"[!a]", "", kPlain, false, "a negated class still needs a character"},
      {"[*]", "*", kPlain, true, "star in brackets is literal"},
      {"[*]", "x", kPlain, false, "star in brackets is literal"},
      {"[?]", "?", kPlain, true, "question mark in brackets"},
      {"[?]", "x", kPlain, false, "question mark in brackets"},
      {"[[]", "[", kPlain, true, "bracket in brackets"},
      {"[]]", "]", kPlain, true, "']' first is a member"},
      {"[!]]", "]", kPlain, false, "']' first after '!' is a member"},
      {"[!]]", "a", kPlain, true, "']' first after '!' is a member"},
      {"[a-]", "-", kPlain, true, "'-' last is literal"},
      {"[-a]", "-", kPlain, true, "'-' first is literal"},
      {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", kPlain, true, "range of non-ASCII characters"},
      {"[\xc3\xa0-\xc3\xbf]", "e", kPlain, false, "range of non-ASCII characters"},
  });
}

// With kSeparator, '*', '?' and every class, negated ones included, refuse '/', so each path
// component needs its own star. With kLeadingDot, a dot at position 0 or after '/' must come from
// a literal dot; a class holding '.' is not enough. Under kLeadingDot alone a star still crosses
// '/' but stops at a dot that follows it.
TEST(Wildcard, LiteralSeparatorAndLeadingDot) {
  run({
      {"*", "a/b", kSeparator, false, "star stops at '/'"},
      {"*/*", "a/b", kSeparator, true, "literal '/' crosses it"},
      {"a?b", "a/b", kSeparator, false, "'?' does not take '/'"},
      {"a[/]b", "a/b", kSeparator, false, "classes do not take '/'"},
      {"a[!x]b", "a/b", kSeparator, false, "negated classes do not take '/'"},
      {"a[!x]b", "a/b", kPlain, true, "without the option they do"},
      {"/home/*/x", "/home/u/v/x", kSeparator, false, "one component only"},
      {"/home/*/*/x", "/home/u/v/x", kSeparator, true, "one star per component"},
      {"*", ".profile", kLeadingDot, false, "star does not take a leading dot"},
      {"?profile", ".profile", kLeadingDot, false, "'?' does not take a leading dot"},
      {"[.]profile", ".profile", kLeadingDot, false, "a class is not a literal dot"},
      {".*", ".profile", kLeadingDot, true, "literal leading dot"},
      {"*", "a.b", kLeadingDot, true, "a dot inside a name is free"},
      {"/home/*", "/home/.ssh", kLeadingDot, false, "dot after '/' must be literal"},
      {"/home/*", "/home/u/.ssh", kLeadingDot, false, "star may cross '/' but not the dot"},
      {"/home/*/.ssh", "/home/u/.ssh", kLeadingDot, true, "literal dot after '/'"},
      {"/home/*", "/home/u/.ssh", kPlain, true, "no options: anything goes"},
      {"*/*", "a/.b", kBoth, false, "both options"},
      {"*/.*", "a/.b", kBoth, true, "both options"},
  });
}

// The position in each message is the index of the opening bracket, 2 in "ab[cd". "[]" and "[!]"
// are unclosed because their ']' counts as a member, and "[a-" also fails at its bracket.
TEST(Wildcard, InvalidPatternsAreErrors) {
  struct Case {
    std::string pattern;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"[", "unclosed character class at position 0"},
      {"ab[cd", "unclosed character class at position 2"},
      {"[]", "unclosed character class at position 0"},
      {"[!]", "unclosed character class at position 0"},
      {"[a-", "unclosed character class at position 0"},
      {"x[z-a]", "reversed range in character class"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto pattern = WildcardPattern::compile(c.pattern);
    ASSERT_FALSE(pattern);
    EXPECT_NE(pattern.error().message.find(c.message), std::string::npos)
        << pattern.error().message;
    // The message must also quote the whole pattern.
    EXPECT_NE(pattern.error().message.find("\"" + c.pattern + "\""), std::string::npos);
  }
}

// text() must return the pattern exactly as given to compile.
TEST(Wildcard, KeepsItsTextAndMatchesInPolynomialTime) {
  auto pattern = WildcardPattern::compile("a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->text(), "a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
  // Backtracking over every star would take ages on this text; the state set does not.
  std::string text(20000, 'a');
  // The clock covers both calls, and 5 seconds is a loose ceiling, so the test catches exponential
  // blow-up rather than a mere slowdown. Without the final 'b' no match exists, which would force
  // a backtracking matcher to try every split of 20000 characters among 16 stars.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pattern->matches(text));
  EXPECT_TRUE(pattern->matches(text + "b"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ov
