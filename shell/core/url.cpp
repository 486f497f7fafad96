/*
 * Turns URL text into a Url with a character-by-character state machine after the WHATWG URL
 * Standard, and serialises it back. Url::parse trims the input, drops tabs and newlines and
 * repairs UTF-8, then Url::Parser::run feeds every byte and a final kEof to step, which switches
 * on state_, gathers text in buffer_ and fills the fields of url_. A state hands a character on to
 * the next state by stepping pointer_ back one, so the loop reads it again. Host text goes through
 * parse_host, which chooses IPv6, opaque, IPv4 or IDNA domain handling, and the getters at the end
 * rebuild text from the stored parts.
 */
#include "shell/core/url.h"

#include <idn2.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace ov {
namespace {

// Returned by at() past either end of the input; it lies outside 0..255, so it never equals a
// byte.
constexpr int kEof = -1;

Error url_error(std::string why) {
  return Error{"invalid URL: " + std::move(why)};
}

// ---- Character classes -------------------------------------------------------------------

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_hex(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  // Assumes is_hex(c) already holds: OR-ing 0x20 folds 'A'-'F' onto 'a'-'f', so 'B' gives 11.
  return (c | 0x20) - 'a' + 10;
}

bool is_forbidden_host(unsigned char c) {
  // The explicit length of 17 keeps the leading NUL inside the view; a view built from the plain
  // literal would end there.
  static constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain(unsigned char c) {
  // Beyond the host set, a domain also forbids every C0 control, '%' and DEL.
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The percent-encode sets, each a superset of the one before it.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

bool in_set(unsigned char c, EncodeSet set) {
  // Bytes up to 0x1F and above 0x7E (DEL and every non-ASCII byte) are encoded in every set; the
  // switch adds only printable ASCII.
  if (c <= 0x1F || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery:
      return in_set(c, EncodeSet::kQuery) || c == '\'';
    case EncodeSet::kPath:
      return in_set(c, EncodeSet::kQuery) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::kUserinfo:
      return in_set(c, EncodeSet::kPath) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= ']') || c == '|';
  }
  return false;
}

// Input is valid UTF-8 by the time this runs, so encoding byte by byte equals encoding the
// code point's UTF-8 form.
void percent_encode(std::string& out, unsigned char c, EncodeSet set) {
  // Emits upper-case hex, so 0xC3 becomes "%C3"; a byte outside the set is copied unchanged.
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!in_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

std::string percent_encode(std::string_view in, EncodeSet set) {
  std::string out;
  for (unsigned char c : in) percent_encode(out, c, set);
  return out;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A '%' not followed by two hex digits is copied as is, so "%4g" stays literal while "%41"
    // gives 'A'.
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

// Replaces every ill-formed UTF-8 sequence (overlong forms and surrogates included) with U+FFFD,
// as a browser does when it turns bytes into a string before parsing.
std::string to_valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    std::size_t len = 0;
    // lo and hi bound only the second byte; they narrow for E0, ED, F0 and F4 to rule out overlong
    // forms, surrogates and code points above U+10FFFF. Lead bytes C0, C1, F5 and up and stray
    // continuation bytes leave len at 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 < 0x80)
      len = 1;
    else if (b0 >= 0xC2 && b0 <= 0xDF)
      len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    std::size_t ok = len == 0 ? 0 : 1;  // bytes of the sequence seen to be valid so far
    while (ok > 0 && ok < len && i + ok < in.size()) {
      const auto b = static_cast<unsigned char>(in[i + ok]);
      // Bytes after the second use the full continuation range 0x80..0xBF.
      if (b < (ok == 1 ? lo : 0x80) || b > (ok == 1 ? hi : 0xBF)) break;
      ++ok;
    }
    if (len != 0 && ok == len) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Example: "\xE0\x80" gives two replacement characters, since 0x80 fails E0's lower bound of
      // A0 and then stands alone; "\xE2\x82" at the end of input gives one.
      i += ok == 0 ? 1 : ok;  // a truncated sequence becomes one replacement character
    }
  }
  return out;
}

// ---- Schemes ----------------------------------------------------------------------------

struct SpecialScheme {
  std::string_view name;
  int default_port;  // -1: none
};
// Special schemes with their default ports; kPort drops a port equal to the default, and origin()
// treats the same schemes except file as tuple origins.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes{
    {{"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

const SpecialScheme* find_special(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes)
    if (s.name == scheme) return &s;
  return nullptr;
}

// ---- Hosts ------------------------------------------------------------------------------

std::vector<std::string_view> split_on_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    // Always yields at least one part: an empty string gives one empty part, and "a.b." splits
    // into "a", "b" and "".
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// A part of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x" prefix). Values above
// 2^32 are all equally invalid, so the result saturates instead of overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  // "0x" selects hex and any other leading '0' octal; a lone "0" stays decimal zero, and a bare
  // "0x" leaves nothing to read and yields 0.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int digit = -1;
    if (radix == 16 && is_hex(c))
      digit = hex_value(c);
    else if (radix == 10 && is_digit(c))
      digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7')
      digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    // Clamped at 2^40, which stays above every limit parse_ipv4 accepts, so oversized input is
    // still rejected and never wraps.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  // One trailing dot is ignored, but an empty domain does not end in a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // An all-decimal last label counts even when parse_ipv4 later rejects the whole host, so
  // "example.123" fails instead of becoming a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  // Otherwise the label counts only if it reads as an octal or hex number, as "0x7f" does.
  return parse_ipv4_number(last).has_value();
}

Expected<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return url_error("IPv4 address with too many parts");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return url_error("invalid IPv4 address part");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return url_error("IPv4 address part out of range");
  // The last number fills every byte the earlier parts left: with one part it may reach 2^32 - 1,
  // with four parts only 255.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return url_error("IPv4 address out of range");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

Expected<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  // Index of the piece where a "::" gap starts; -1 while none has been seen.
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
  };
  const auto bad = [] { return url_error("invalid IPv6 address"); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    // Both piece and compress become 1 here; pieces read later are moved to the end by the swap
    // loop below.
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return bad();
    if (at(p) == ':') {
      if (compress != -1) return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    int value = 0, length = 0;
    // At most four hex digits per piece; a fifth is then neither '.', ':' nor the end, and is
    // rejected below.
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return bad();
      // The digits just read as hex are read again as the first decimal IPv4 part.
      p -= length;
      // The IPv4 tail needs two free pieces, so it may not start past index 6.
      if (piece > 6) return bad();
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return bad();
        }
        if (!is_digit(at(p))) return bad();
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return bad();
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return bad();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A ':' must be followed by more text: "1:" alone fails, while in "1::" the second colon is
      // read as compression by the next turn of the loop.
      if (at(p) == kEof) return bad();
    } else if (at(p) != kEof) {
      return bad();
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the pieces after the gap to the end. Example: "::1" stores 1 at index 1 with compress
    // 1, and one swap moves it to index 7.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }

  // Serialise, compressing the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // The ':' after the previous piece is already written, so a gap needs one more; at index 0
      // both are needed. Eight pieces 1,0,...,0 give "[1::]".
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string hex;
    // Builds lower-case hex without leading zeros; the empty test makes a zero piece print "0".
    for (unsigned v = address[i]; hex.empty() || v; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

Expected<std::string> parse_opaque_host(std::string_view input) {
  for (unsigned char c : input)
    if (is_forbidden_host(c)) return url_error("forbidden code point in host");
  // Opaque hosts keep their text, with only controls and non-ASCII bytes encoded.
  return percent_encode(input, EncodeSet::kC0Control);
}

// Only a non-ASCII byte or a label starting with "xn--" in any case sends the domain to libidn2.
bool needs_idna(std::string_view domain) {
  for (unsigned char c : domain)
    if (c >= 0x80) return true;
  for (auto label : split_on_dots(domain))
    if (label.size() >= 4 && to_lower(label[0]) == 'x' && to_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-')
      return true;
  return false;
}

// UTS #46 ToASCII with the URL Standard's lenient settings. libidn2 offers the non-transitional
// mapping; its remaining checks follow IDNA2008, which is somewhat stricter than UTS #46.
Expected<std::string> domain_to_ascii(std::string_view domain) {
  if (!needs_idna(domain)) {
    std::string out(domain);
    for (char& c : out) c = to_lower(c);
    return out;
  }
  // libidn2 reads a NUL-terminated copy, where an embedded NUL would cut the domain short, so such
  // a domain is rejected first.
  if (domain.find('\0') != std::string_view::npos) return url_error("forbidden code point in host");
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(std::string(domain).c_str(), &raw, IDN2_NONTRANSITIONAL);
  // Owns the buffer libidn2 returns, so it is freed on the error path as well as after the copy.
  std::unique_ptr<char, decltype(&idn2_free)> result(raw, &idn2_free);
  if (rc != IDN2_OK) return url_error(std::string("invalid domain: ") + idn2_strerror(rc));
  return std::string(result.get());
}

Expected<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    // A '[' needs a ']' at the very end; the brackets are stripped before IPv6 parsing.
    if (input.back() != ']' || input.size() < 2) return url_error("unclosed IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) return parse_opaque_host(input);
  // Special hosts are percent-decoded before IDNA, so "ex%41mple.com" ends up as "example.com"
  // after lower-casing.
  const std::string domain = to_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  if (ascii->empty()) return url_error("empty host");
  for (unsigned char c : *ascii)
    if (is_forbidden_domain(c)) return url_error("forbidden code point in host");
  // A host whose last label is numeric must be a valid IPv4 address and is replaced by its
  // dotted-decimal form.
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- Paths ------------------------------------------------------------------------------

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

bool is_single_dot(std::string_view s) {
  // Percent-encoded dots match in any case, so "%2E%2e" counts as "..".
  return s == "." || iequals(s, "%2e");
}
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_drive_letter(std::string_view s) {
  return is_drive_letter(s) && s[1] == ':';
}
// A leading drive letter counts only when it ends the text or is followed by a slash, backslash,
// '?' or '#'; "C:x" does not qualify.
bool starts_with_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

}  // namespace

// ---- The parser -------------------------------------------------------------------------

class Url::Parser {
 public:
  // base may be null; relative input then fails in kNoScheme.
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  Expected<Url> run();

 private:
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  // Indexes outside the input, including the -1 reached by a rewind at the start, read as kEof.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size())
               ? static_cast<unsigned char>(input_[i])
               : kEof;
  }
  std::string_view rest_from(std::ptrdiff_t i) const {
    return i < static_cast<std::ptrdiff_t>(input_.size()) ? std::string_view(input_).substr(i)
                                                          : std::string_view();
  }
  // Recomputed from scheme_ on each call, so it follows the scheme once kScheme, kRelative or
  // kFile sets it.
  bool special() const { return find_special(url_.scheme_) != nullptr; }
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }
  void shorten_path() {
    auto& path = url_.path_;
    // A file path holding only a normalized drive letter such as "C:" keeps it, so ".." cannot
    // climb above the drive.
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }
  // "?" opens an empty query and "#" an empty fragment, moving to its state; true when `c` was
  // one of the two.
  bool begin_query_or_fragment(int c) {
    if (c == '?') {
      url_.query_ = "";
      state_ = State::kQuery;
      return true;
    }
    if (c == '#') {
      url_.fragment_ = "";
      state_ = State::kFragment;
      return true;
    }
    return false;
  }
  // Returns an error text, or nothing when the step went well.
  std::optional<Error> step(int c);

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::kSchemeStart;
  std::ptrdiff_t pointer_ = 0;
  // Text a state collects until its delimiter: scheme, authority, host, port, path segment or raw
  // query; each state clears it before moving on.
  std::string buffer_;
  // Both userinfo flags persist across several '@' characters, so a ':' before a later '@' still
  // splits user from password only once.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

Expected<Url> Url::Parser::run() {
  // One kEof is fed after the last byte; a state that steps pointer_ back at the end gets kEof
  // again in its next state, and the loop stops only once a step leaves pointer_ at or past the
  // end.
  for (pointer_ = 0;; ++pointer_) {
    const int c = at(pointer_);
    if (auto error = step(c)) return *error;
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
  }
  return std::move(url_);
}

std::optional<Error> Url::Parser::step(int c) {
  // The text after c, used to look ahead for "//", '?' or '#'.
  const std::string_view remaining = rest_from(pointer_ + 1);
  switch (state_) {
    case State::kSchemeStart:
      if (is_alpha(c)) {
        buffer_ += to_lower(static_cast<char>(c));
        state_ = State::kScheme;
      } else {
        state_ = State::kNoScheme;
        // Stepping back lets kNoScheme see the same character.
        --pointer_;
      }
      break;

    case State::kScheme:
      if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += to_lower(static_cast<char>(c));
      } else if (c == ':') {
        url_.scheme_ = std::move(buffer_);
        buffer_.clear();
        if (url_.scheme_ == "file") {
          state_ = State::kFile;
        } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
          state_ = State::kSpecialRelativeOrAuthority;
        } else if (special()) {
          state_ = State::kSpecialAuthoritySlashes;
        } else if (remaining.starts_with('/')) {
          state_ = State::kPathOrAuthority;
          ++pointer_;
        } else {
          url_.opaque_path_ = true;
          // An opaque path is a single string in path_[0] that kOpaquePath appends to.
          url_.path_ = {""};
          state_ = State::kOpaquePath;
        }
      } else {
        buffer_.clear();
        state_ = State::kNoScheme;
        // Any character outside the scheme grammar, such as the '/' in "a/b:c", drops the scheme
        // guess.
        pointer_ = -1;  // start over from the beginning, as a relative reference
      }
      break;

    case State::kNoScheme:
      // A base with an opaque path accepts only a fragment-only reference such as "#x".
      if (!base_ || (base_->opaque_path_ && c != '#'))
        return url_error("relative URL without a base");
      if (base_->opaque_path_) {
        url_.scheme_ = base_->scheme_;
        url_.path_ = base_->path_;
        url_.opaque_path_ = true;
        url_.query_ = base_->query_;
        url_.fragment_ = "";
        state_ = State::kFragment;
      } else {
        state_ = base_->scheme_ == "file" ? State::kFile : State::kRelative;
        --pointer_;
      }
      break;

    case State::kSpecialRelativeOrAuthority:
      if (c == '/' && remaining.starts_with('/')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::kRelative;
        --pointer_;
      }
      break;

    case State::kPathOrAuthority:
      if (c == '/') {
        state_ = State::kAuthority;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      break;

    case State::kRelative:
      url_.scheme_ = base_->scheme_;
      if (is_slash(c)) {
        state_ = State::kRelativeSlash;
      } else {
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        // Empty input or input starting with '?' or '#' keeps the base path; any other character
        // drops the base query and last segment, so "c" against "/a/b" gives "/a/c".
        if (!begin_query_or_fragment(c) && c != kEof) {
          url_.query_.reset();
          shorten_path();
          state_ = State::kPath;
          --pointer_;
        }
      }
      break;

    case State::kRelativeSlash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::kAuthority;
      } else {
        // A single slash keeps the base authority but starts a fresh path.
        copy_authority_from_base();
        state_ = State::kPath;
        --pointer_;
      }
      break;

    case State::kSpecialAuthoritySlashes:
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      // Consumes "//" when present but does not require it, so "http:example.com" without a
      // same-scheme base still reaches the authority.
      if (c == '/' && remaining.starts_with('/'))
        ++pointer_;
      else
        --pointer_;
      break;

    case State::kSpecialAuthorityIgnoreSlashes:
      // Any number of slashes and backslashes before the authority is skipped.
      if (c != '/' && c != '\\') {
        state_ = State::kAuthority;
        --pointer_;
      }
      break;

    case State::kAuthority:
      if (c == '@') {
        // A second '@' means the first one belonged to the credentials: "a@b@h" yields username
        // "a%40b".
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (unsigned char b : buffer_) {
          // Only the first ':' splits username from password; later ones are percent-encoded into
          // the password.
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          percent_encode(password_token_seen_ ? url_.password_ : url_.username_, b,
                         EncodeSet::kUserinfo);
        }
        buffer_.clear();
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        if (at_sign_seen_ && buffer_.empty()) return url_error("credentials without a host");
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::kHost;
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::kHost:
      // Colons inside "[...]" belong to an IPv6 address, not to a port.
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return url_error("missing host");
        auto host = parse_host(buffer_, special());
        if (!host) return host.error();
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::kPort;
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        --pointer_;
        if (special() && buffer_.empty()) return url_error("missing host");
        auto host = parse_host(buffer_, special());
        if (!host) return host.error();
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::kPathStart;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::kPort:
      if (is_digit(c)) {
        buffer_ += static_cast<char>(c);
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        if (!buffer_.empty()) {
          long port = 0;
          for (char d : buffer_) {
            port = port * 10 + (d - '0');
            // Checked at every digit, so a long run of digits fails before port can overflow;
            // leading zeros are allowed, and "0080" gives 80.
            if (port > 65535) return url_error("port out of range");
          }
          const SpecialScheme* s = find_special(url_.scheme_);
          if (s && s->default_port == port)
            url_.port_.reset();
          else
            url_.port_ = static_cast<std::uint16_t>(port);
          buffer_.clear();
        }
        state_ = State::kPathStart;
        --pointer_;
      } else {
        return url_error("invalid port");
      }
      break;

    case State::kFile:
      url_.scheme_ = "file";
      url_.host_ = "";
      if (c == '/' || c == '\\') {
        state_ = State::kFileSlash;
      } else if (base_ && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (!begin_query_or_fragment(c) && c != kEof) {
          url_.query_.reset();
          // A drive letter at the start of the reference discards the whole base path, not just
          // its last segment.
          if (!starts_with_drive_letter(rest_from(pointer_)))
            shorten_path();
          else
            url_.path_.clear();
          state_ = State::kPath;
          --pointer_;
        }
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      break;

    case State::kFileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::kFileHost;
      } else {
        if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          // With one slash and no drive letter in the input, the base's leading drive letter such
          // as "C:" is carried over.
          if (!starts_with_drive_letter(rest_from(pointer_)) && !base_->path_.empty() &&
              is_normalized_drive_letter(base_->path_[0]))
            url_.path_.push_back(base_->path_[0]);
        }
        state_ = State::kPath;
        --pointer_;
      }
      break;

    case State::kFileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --pointer_;
        // Steps back so the next state handles the delimiter; for a drive letter buffer_ stays
        // filled, and kPath takes it as the first segment.
        if (is_drive_letter(buffer_)) {
          // "file://C:/" names a drive, not a host; the path state takes the buffer over.
          state_ = State::kPath;
        } else if (buffer_.empty()) {
          url_.host_ = "";
          state_ = State::kPathStart;
        } else {
          auto host = parse_host(buffer_, true);
          if (!host) return host.error();
          // "localhost" as a file host is stored as the empty host.
          url_.host_ = *host == "localhost" ? "" : std::move(*host);
          buffer_.clear();
          state_ = State::kPathStart;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::kPathStart:
      if (special()) {
        state_ = State::kPath;
        // A special path swallows one slash or backslash here; any other character is read again
        // as the path's first character.
        if (c != '/' && c != '\\') --pointer_;
      } else if (!begin_query_or_fragment(c) && c != kEof) {
        state_ = State::kPath;
        if (c != '/') --pointer_;
      }
      break;

    case State::kPath:
      if (c == kEof || is_slash(c) || c == '?' || c == '#') {
        // ".." removes the last segment; with no slash after it an empty segment is added, so
        // "/a/b/.." ends as "/a/".
        if (is_double_dot(buffer_)) {
          shorten_path();
          if (!is_slash(c)) url_.path_.push_back("");
        } else if (is_single_dot(buffer_) && !is_slash(c)) {
          url_.path_.push_back("");
        } else if (!is_single_dot(buffer_)) {
          if (url_.scheme_ == "file" && url_.path_.empty() && is_drive_letter(buffer_))
            buffer_[1] = ':';
          url_.path_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        // At '?' or '#' this opens the query or fragment; at a slash it does nothing, and the next
        // segment starts.
        begin_query_or_fragment(c);
      } else {
        // Bytes are encoded as they arrive, so buffer_ holds escaped text, which is why the dot
        // tests match "%2e" forms.
        percent_encode(buffer_, static_cast<unsigned char>(c), EncodeSet::kPath);
      }
      break;

    case State::kOpaquePath:
      if (begin_query_or_fragment(c)) break;
      if (c == ' ' && (remaining.starts_with('?') || remaining.starts_with('#'))) {
        // Keeps the space from being lost when the query or fragment is removed later.
        url_.path_[0] += "%20";
      } else if (c != kEof) {
        // Opaque paths escape only controls and non-ASCII bytes.
        percent_encode(url_.path_[0], static_cast<unsigned char>(c), EncodeSet::kC0Control);
      }
      break;

    case State::kQuery:
      // The query is encoded in one go at its end; special schemes also escape '\'', so "?a'b" on
      // http becomes "a%27b".
      if (c == '#' || c == kEof) {
        *url_.query_ +=
            percent_encode(buffer_, special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        buffer_.clear();
        if (c == '#') {
          url_.fragment_ = "";
          state_ = State::kFragment;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::kFragment:
      if (c != kEof)
        percent_encode(*url_.fragment_, static_cast<unsigned char>(c), EncodeSet::kFragment);
      break;
  }
  return std::nullopt;
}

Expected<Url> Url::parse(std::string_view input, const Url* base) {
  // Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string cleaned;
  cleaned.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') cleaned += input[i];
  // Each call builds its own Parser with all parse state, so base only needs to outlive this call.
  return Parser(to_valid_utf8(cleaned), base).run();
}

// ---- Serialisation and getters ----------------------------------------------------------

bool Url::is_special() const {
  return find_special(scheme_) != nullptr;
}

std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    // Credentials appear only when one part is non-empty; a password alone gives ":pass@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += host();
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    out += "/.";  // keeps "//" at the start of the path from reading as an authority
  }
  out += pathname();
  // A present but empty query or fragment still writes its '?' or '#', unlike search() and hash().
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL takes the origin of the URL in its path, and only when that is http or https;
    // anything else is "null".
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
      scheme_ == "wss")
    return scheme_ + "://" + host();
  return "null";
}

std::string Url::protocol() const {
  return scheme_ + ":";
}
std::string Url::username() const {
  return username_;
}
std::string Url::password() const {
  return password_;
}

std::string Url::host() const {
  if (!host_) return "";
  // The port appears only when stored, that is when it differs from the scheme's default.
  return port_ ? *host_ + ":" + std::to_string(*port_) : *host_;
}

std::string Url::hostname() const {
  return host_.value_or("");
}
std::string Url::port() const {
  return port_ ? std::to_string(*port_) : "";
}

std::string Url::pathname() const {
  // An opaque path is returned as its single string; a hierarchical one gets '/' before every
  // segment, so an empty path gives "".
  if (opaque_path_) return path_.empty() ? "" : path_[0];
  std::string out;
  for (const auto& segment : path_) out += "/" + segment;
  return out;
}

std::string Url::search() const {
  // An empty query gives "" here, the same as no query at all.
  return query_ && !query_->empty() ? "?" + *query_ : "";
}
std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? "#" + *fragment_ : "";
}

}  // namespace ov
