#include "shell/core/local_origin.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "shell/core/url.h"

namespace ov {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" + two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Reads bytes as UTF-8, putting U+FFFD in place of each maximal invalid subpart (the usual
// decoder behaviour), so the result is always valid UTF-8.
std::string utf8_with_replacement(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    }
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t valid = 1;
    while (valid < length && i + valid < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i + valid]);
      const bool ok = valid == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
      if (!ok) break;
      ++valid;
    }
    if (valid == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    i += valid;
  }
  return out;
}

// "/" + the path's components joined by "/". Both slashes separate components, so a Windows
// style path and a URL path name the same key; empty components vanish. Components such as ".."
// stay literal text: keys are only ever compared with the table's own keys, so they cannot lead
// anywhere outside it.
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      key += '/';
      key.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string_view extension_of(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

std::string_view media_type_by_extension(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
  const std::string_view ext = extension_of(path);
  for (const auto& [known, type] : kTypes) {
    if (ascii_iequals(ext, known)) return type;
  }
  return "application/octet-stream";
}

bool starts_with_bytes(std::span<const std::uint8_t> content, std::string_view magic) {
  return content.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), content.begin(),
                    [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
}

// What the content itself says about its type; nothing when it says nothing decisive.
std::optional<std::string_view> media_type_by_content(std::span<const std::uint8_t> content) {
  std::size_t i = 0;
  while (i < content.size() && (content[i] == ' ' || content[i] == '\t' || content[i] == '\n' ||
                                content[i] == '\r' || content[i] == '\f')) {
    ++i;
  }
  static constexpr std::string_view kDoctype = "<!doctype html";
  if (content.size() - i > kDoctype.size()) {
    const std::string_view head(reinterpret_cast<const char*>(content.data() + i),
                                kDoctype.size() + 1);
    if (ascii_iequals(head.substr(0, kDoctype.size()), kDoctype) &&
        (head.back() == ' ' || head.back() == '>')) {
      return "text/html";
    }
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kMagic{{
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {std::string_view("\0asm", 4), "application/wasm"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
  }};
  for (const auto& [magic, type] : kMagic) {
    if (starts_with_bytes(content, magic)) return type;
  }
  if (starts_with_bytes(content, "RIFF") && content.size() >= 12 &&
      starts_with_bytes(content.subspan(8), "WEBP")) {
    return "image/webp";
  }
  return std::nullopt;
}

std::string_view media_type(std::string_view path, std::span<const std::uint8_t> content) {
  const std::string_view ext = extension_of(path);
  if (!ascii_iequals(ext, "svg")) {
    if (const auto type = media_type_by_content(content)) return *type;
  }
  return media_type_by_extension(path);
}

std::string origin_of(std::string_view url) {
  const Expected<Url> parsed = Url::parse(url);
  return parsed ? parsed->origin() : "null";
}

}  // namespace

const std::string* LocalAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) return &value;
  }
  return nullptr;
}

LocalAnswer answer_local_request(const AssetTable& table, std::string_view request_url,
                                 std::string_view local_origin, std::string_view creation_url) {
  // 1. Query and fragment take no part.
  std::string_view url = request_url.substr(0, request_url.find_first_of("?#"));

  // 2. The path under the local origin. The origin must end where the path begins, so
  // "scheme://host" does not claim "scheme://hostile/...".
  if (local_origin.ends_with('/')) local_origin.remove_suffix(1);
  std::string_view raw_path;
  if (url.starts_with(local_origin) &&
      (url.size() == local_origin.size() || url[local_origin.size()] == '/')) {
    raw_path = url.substr(local_origin.size());
  }

  // 3. One trailing "/" goes.
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);

  // 4. Percent-decoded, then read as UTF-8.
  std::string path = utf8_with_replacement(percent_decode(raw_path));

  // 5. The bare origin means the page; otherwise the path is relative to the content folder.
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  LocalAnswer answer;
  const std::string allow_origin = origin_of(creation_url);

  // 6.-8. The first candidate that decompresses wins.
  const std::string candidates[] = {asset_key(path), asset_key(path + ".html"),
                                    asset_key(path + "/index.html"), asset_key("index.html")};
  for (const std::string& key : candidates) {
    if (auto contents = table.get(key)) {
      answer.status = 200;
      answer.headers = {{"Content-Type", std::string(media_type(key, *contents))},
                        {"Access-Control-Allow-Origin", allow_origin}};
      answer.body = std::move(*contents);
      return answer;
    }
  }

  static constexpr std::string_view kNotFound = "asset not found: ";
  answer.status = 500;
  answer.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", allow_origin}};
  answer.body.assign(kNotFound.begin(), kNotFound.end());
  answer.body.insert(answer.body.end(), path.begin(), path.end());
  return answer;
}

}  // namespace ov
