#pragma once

// Shell-style wildcard patterns: "*" (any run of characters), "?" (one character) and "[...]"
// classes with ranges and negation ("[!a-z]" or "[^a-z]"). Matching is case-sensitive and always
// covers the whole text. There is no escape character, so "\" is an ordinary character (Windows
// paths); a special character is matched literally by putting it in a class: "[*]", "[?]", "[[]".
// Texts and patterns are UTF-8; "?" and classes take one character, not one byte.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/expected.h"

namespace ov {

struct WildcardOptions {
  bool require_literal_separator = false;  // "*", "?" and classes never match "/"
  bool require_literal_leading_dot =
      false;  // a "." opening the text or a path component must be literal
};

class WildcardPattern {
 public:
  // Compiles `pattern` once; an unclosed class or a reversed range gives an error naming the
  // pattern and the position.
  static Expected<WildcardPattern> compile(std::string_view pattern);

  // Whether the pattern matches the whole of `text`. Runs in time proportional to the text length
  // times the pattern length, whatever the pattern.
  bool matches(std::string_view text, WildcardOptions options = {}) const;

  // The pattern as it was written.
  const std::string& text() const { return text_; }

  friend bool operator==(const WildcardPattern& a, const WildcardPattern& b) {
    return a.text_ == b.text_;
  }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { literal, any_char, any_run, char_class };
    explicit Token(Kind k) : kind(k) {}
    Kind kind;
    char32_t literal = 0;       // for literal
    bool negated = false;       // for char_class
    std::vector<Range> ranges;  // for char_class
  };

  WildcardPattern(std::string text, std::vector<Token> tokens)
      : text_(std::move(text)), tokens_(std::move(tokens)) {}

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace ov
