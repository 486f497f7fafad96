#include "shell/core/wildcard.h"

namespace ov {
namespace {

struct Decoded {
  char32_t ch;
  std::size_t length;
};

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Decodes one UTF-8 character at `pos`. A byte that does not start a well-formed sequence stands
// for itself, mapped to U+DC80..U+DCFF (values no well-formed character decodes to), so odd text
// still matches "?" as one character and a literal of the same byte.
Decoded decode_at(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  unsigned char lead = byte(0);
  std::size_t left = s.size() - pos;
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && is_continuation(byte(1))) {
    return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
  }
  if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && is_continuation(byte(1)) &&
      is_continuation(byte(2))) {
    char32_t c = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {c, 3};
  }
  if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && is_continuation(byte(1)) &&
      is_continuation(byte(2)) && is_continuation(byte(3))) {
    char32_t c = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                 (byte(3) & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) return {c, 4};
  }
  return {static_cast<char32_t>(0xDC00 + lead), 1};
}

Error invalid(std::string_view pattern, std::size_t pos, std::string_view reason) {
  return Error{"invalid wildcard pattern \"" + std::string(pattern) + "\": " + std::string(reason) +
               " at position " + std::to_string(pos)};
}

}  // namespace

Expected<WildcardPattern> WildcardPattern::compile(std::string_view pattern) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '*') {
      // A run of stars matches exactly what one star does.
      if (tokens.empty() || tokens.back().kind != Token::Kind::any_run) {
        tokens.push_back(Token(Token::Kind::any_run));
      }
      ++i;
    } else if (c == '?') {
      tokens.push_back(Token(Token::Kind::any_char));
      ++i;
    } else if (c == '[') {
      std::size_t open = i;
      Token token(Token::Kind::char_class);
      std::size_t j = i + 1;
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
        token.negated = true;
        ++j;
      }
      // A "]" right after the opening (and negation) is a member, not the end.
      bool first = true;
      for (;;) {
        if (j >= pattern.size()) return invalid(pattern, open, "unclosed character class");
        if (pattern[j] == ']' && !first) break;
        first = false;
        Decoded lo = decode_at(pattern, j);
        j += lo.length;
        char32_t last = lo.ch;
        // "-" makes a range unless it is the last member ("[a-]").
        if (j + 1 < pattern.size() && pattern[j] == '-' && pattern[j + 1] != ']') {
          Decoded hi = decode_at(pattern, j + 1);
          if (hi.ch < lo.ch) return invalid(pattern, j, "reversed range in character class");
          last = hi.ch;
          j += 1 + hi.length;
        }
        token.ranges.push_back(Range{lo.ch, last});
      }
      tokens.push_back(std::move(token));
      i = j + 1;
    } else {
      Decoded d = decode_at(pattern, i);
      Token token(Token::Kind::literal);
      token.literal = d.ch;
      tokens.push_back(std::move(token));
      i += d.length;
    }
  }
  return WildcardPattern(std::string(pattern), std::move(tokens));
}

bool WildcardPattern::matches(std::string_view text, WildcardOptions options) const {
  // A set of pattern positions reached so far (a simulated NFA): linear in the text for a fixed
  // pattern, with no backtracking that could explode on many stars.
  const std::size_t end = tokens_.size();
  std::vector<char> active(end + 1, 0), next(end + 1, 0);

  // A star may match nothing, so reaching it also reaches what follows it.
  auto close_over_stars = [&](std::vector<char>& states) {
    for (std::size_t s = 0; s < end; ++s) {
      if (states[s] && tokens_[s].kind == Token::Kind::any_run) states[s + 1] = 1;
    }
  };

  active[0] = 1;
  close_over_stars(active);

  char32_t previous = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    bool protected_separator = options.require_literal_separator && d.ch == U'/';
    bool protected_dot =
        options.require_literal_leading_dot && d.ch == U'.' && (pos == 0 || previous == U'/');
    bool wildcard_may_take = !protected_separator && !protected_dot;

    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t s = 0; s < end; ++s) {
      if (!active[s]) continue;
      const Token& t = tokens_[s];
      switch (t.kind) {
        case Token::Kind::literal:
          if (t.literal == d.ch) next[s + 1] = any = true;
          break;
        case Token::Kind::any_char:
          if (wildcard_may_take) next[s + 1] = any = true;
          break;
        case Token::Kind::any_run:
          if (wildcard_may_take) next[s] = any = true;
          break;
        case Token::Kind::char_class: {
          if (!wildcard_may_take) break;
          bool in = false;
          for (const Range& r : t.ranges) {
            if (d.ch >= r.first && d.ch <= r.last) {
              in = true;
              break;
            }
          }
          if (in != t.negated) next[s + 1] = any = true;
          break;
        }
      }
    }
    if (!any) return false;
    close_over_stars(next);
    active.swap(next);
    previous = d.ch;
    pos += d.length;
  }
  return active[end] != 0;
}

}  // namespace ov
