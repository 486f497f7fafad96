#pragma once

// URL parsing and serialisation after the WHATWG URL Standard: the basic URL parser (without
// state override), the href serialiser, the getters of the URL API and the origin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/expected.h"

namespace ov {

class Url {
 public:
  // Parses `input`, relative to `base` when given. Invalid input gives an error, never a crash.
  // Input is taken as UTF-8; invalid sequences count as U+FFFD.
  static Expected<Url> parse(std::string_view input, const Url* base = nullptr);

  std::string href() const;      // the serialised URL
  std::string origin() const;    // serialised origin; "null" for opaque origins
  std::string protocol() const;  // scheme with ":", e.g. "https:"
  std::string username() const;
  std::string password() const;
  std::string host() const;  // hostname plus ":" and port when a port is set
  std::string hostname() const;
  std::string port() const;  // empty when absent or the scheme's default
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment

  const std::string& scheme() const { return scheme_; }  // lower case, without ":"
  bool is_special() const;                               // http, https, ws, wss, ftp or file
  bool has_opaque_path() const { return opaque_path_; }
  bool has_host() const { return host_.has_value(); }
  std::optional<std::uint16_t> port_number() const { return port_; }  // absent when default

  bool operator==(const Url& other) const { return href() == other.href(); }

 private:
  class Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // already serialised: domain, dotted IPv4, "[IPv6]", opaque
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_;  // segments; a single element holding the text when opaque
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace ov
