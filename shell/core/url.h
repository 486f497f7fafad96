#pragma once

// URL parsing and serialisation after the WHATWG URL Standard.
// (Initial interface; the implementation may extend it.)

#include <string>
#include <string_view>

#include "shell/core/expected.h"

namespace ov {

class Url {
 public:
  // Parses `input`, relative to `base` when given. Invalid input gives an error, never a crash.
  static Expected<Url> parse(std::string_view input, const Url* base = nullptr);

  std::string href() const;      // the serialised URL
  std::string origin() const;    // serialised origin; "null" for opaque origins
  std::string protocol() const;  // scheme with ":", e.g. "https:"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // hostname plus ":" and port when a port is set
  std::string hostname() const;
  std::string port() const;      // empty when absent or the scheme's default
  std::string pathname() const;
  std::string search() const;    // "" or "?" + query
  std::string hash() const;      // "" or "#" + fragment
};

}  // namespace ov
