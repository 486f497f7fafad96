#pragma once

// Semantic Versioning 2.0.0 versions: "MAJOR.MINOR.PATCH[-PRE.RELEASE][+BUILD.META]".

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/expected.h"

namespace ov {

// One dot-separated pre-release identifier: a number (compared numerically, always below any
// alphanumeric identifier) or an alphanumeric text (compared in ASCII order).
using PreReleaseIdentifier = std::variant<std::uint64_t, std::string>;

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<PreReleaseIdentifier> pre_release;  // empty: a normal release
  std::vector<std::string> build_metadata;        // ignored by precedence

  // Parses the whole text; anything outside the grammar (leading zeros in numbers, empty
  // identifiers, characters other than [0-9A-Za-z-], numbers above 2^64 - 1, surrounding blanks)
  // is an error that quotes the text and says what is wrong.
  static Expected<SemVer> parse(std::string_view text);

  // The canonical text; parse(v.to_string()) gives v back.
  std::string to_string() const;

  // Precedence order. Build metadata takes no part, so two versions that differ only in their
  // build metadata compare as equivalent here while operator== still tells them apart.
  friend std::weak_ordering operator<=>(const SemVer& a, const SemVer& b);

  // Exact equality of every part, build metadata included.
  friend bool operator==(const SemVer& a, const SemVer& b) = default;
};

}  // namespace ov
