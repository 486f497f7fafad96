/*
 * Parses, prints and orders semantic version strings. Parsing peels parts from the right: text
 * after the first "+" is build metadata, then text after the first "-" of what remains is the
 * pre-release, and the rest must be exactly three numbers; each part reports its first invalid
 * identifier with a reason. Ordering compares the three numbers, then the pre-release identifiers,
 * and never looks at build metadata.
 */
#include "shell/core/semver.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <type_traits>

namespace ov {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty pieces are kept: "1..2" gives {"1", "", "2"} and "" gives {""}, so callers see and reject
// empty identifiers.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

// A numeric identifier: digits only, no leading zero, within 64 bits. Returns the reason when not.
std::optional<std::string> parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return "is empty";
  if (!all_digits(s)) return "is not a number";
  // "0" alone passes; "01" does not.
  if (s.size() > 1 && s[0] == '0') return "has a leading zero";
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars reports out of range above 18446744073709551615, which is what this reason covers.
  if (ec != std::errc{} || end != s.data() + s.size()) return "does not fit in 64 bits";
  return std::nullopt;
}

// Checks an identifier's characters; returns the reason when it is not valid.
std::optional<std::string> check_identifier(std::string_view s) {
  if (s.empty()) return "has an empty identifier";
  for (char c : s) {
    if (!is_identifier_char(c)) {
      return "has an identifier with a character other than [0-9A-Za-z-]";
    }
  }
  return std::nullopt;
}

Error invalid(std::string_view text, std::string_view reason) {
  return Error{"invalid version \"" + std::string(text) + "\": " + std::string(reason)};
}

// Returns -1, 0 or 1; text compares bytewise, so "a11" ranks below "a2".
int compare_identifiers(const PreReleaseIdentifier& a, const PreReleaseIdentifier& b) {
  const auto* an = std::get_if<std::uint64_t>(&a);
  const auto* bn = std::get_if<std::uint64_t>(&b);
  if (an && bn) return *an < *bn ? -1 : (*an > *bn ? 1 : 0);
  if (an) return -1;  // numeric identifiers have lower precedence than alphanumeric ones
  if (bn) return 1;
  const auto& as = std::get<std::string>(a);
  const auto& bs = std::get<std::string>(b);
  int c = as.compare(bs);  // ASCII order: std::string compares chars as unsigned
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

Expected<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;

  // A "-" is searched only before the "+", so "1.0.0+a-b" has build metadata "a-b" and no
  // pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto id : split_dots(rest.substr(plus + 1))) {
      if (auto why = check_identifier(id)) return invalid(text, "build metadata " + *why);
      v.build_metadata.emplace_back(id);
    }
    rest = rest.substr(0, plus);
  }

  // Later dashes stay inside identifiers: "1.0.0-rc-1.2" has identifiers "rc-1" and 2.
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split_dots(rest.substr(dash + 1))) {
      if (auto why = check_identifier(id)) return invalid(text, "pre-release " + *why);
      // Digit-only identifiers become numbers and keep the numeric rules, so "1.0.0-01" fails for
      // a leading zero, while a mixed one like "0a" stays text.
      if (all_digits(id)) {
        std::uint64_t n = 0;
        if (auto why = parse_number(id, n)) {
          return invalid(text, "pre-release identifier \"" + std::string(id) + "\" " + *why);
        }
        v.pre_release.emplace_back(n);
      } else {
        v.pre_release.emplace_back(std::string(id));
      }
    }
    rest = rest.substr(0, dash);
  }

  auto core = split_dots(rest);
  // Any other count fails, including "1.0" and an empty input.
  if (core.size() != 3) {
    return invalid(text, "expected three dot-separated numbers MAJOR.MINOR.PATCH");
  }
  static constexpr const char* kNames[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    if (auto why = parse_number(core[i], *fields[i])) {
      return invalid(text, std::string(kNames[i]) + " version " + *why);
    }
  }
  return v;
}

std::string SemVer::to_string() const {
  // Numbers print without leading zeros, so printing a parsed version reproduces its text.
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    s += i == 0 ? '-' : '.';
    std::visit(
        [&s](const auto& id) {
          if constexpr (std::is_same_v<std::decay_t<decltype(id)>, std::uint64_t>) {
            s += std::to_string(id);
          } else {
            s += id;
          }
        },
        pre_release[i]);
  }
  for (std::size_t i = 0; i < build_metadata.size(); ++i) {
    s += i == 0 ? '+' : '.';
    s += build_metadata[i];
  }
  return s;
}

// Build metadata is ignored, so 1.0.0+a and 1.0.0+b compare equivalent though not equal.
std::weak_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release ranks below the normal release of the same numbers.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  // Traced: 1.0.0-alpha < 1.0.0-alpha.1 (longer list) < 1.0.0-alpha.beta (number below text) <
  // 1.0.0-beta ("alpha" below "beta") < 1.0.0 (release above pre-release).
  std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    int c = compare_identifiers(a.pre_release[i], b.pre_release[i]);
    if (c != 0) return c < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  // All shared identifiers equal: the longer list ranks higher.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace ov
