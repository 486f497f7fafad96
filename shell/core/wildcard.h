#pragma once

// Shell-style wildcard patterns: "*", "?", "[...]" classes, case-sensitive.
// (Initial interface; the implementation may extend it.)

#include <string>
#include <string_view>

#include "shell/core/expected.h"

namespace ov {

struct WildcardOptions {
  bool require_literal_separator = false;    // "*", "?" and classes never match "/"
  bool require_literal_leading_dot = false;  // a "." opening the text or a path component must be literal
};

class WildcardPattern {
 public:
  static Expected<WildcardPattern> compile(std::string_view pattern);
  bool matches(std::string_view text, WildcardOptions options = {}) const;
  const std::string& text() const;
};

}  // namespace ov
