// Build-time generator of the local page: copies the committed page byte for byte (CR LF line
// ends included) with the configured site URL in place of the production URL in the reconnect
// button's handler.
//
//   ov_local_page_gen --source dist/index.html --output page/index.html --site-url URL

#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/tool_support.h"

namespace {

// The committed page's handler. It must appear exactly once, so that no other text is touched
// and an edited page cannot silently keep the production URL.
constexpr std::string_view kHandler = "location.href='https://ombrevalline.us/'";

// The URL is written into a single-quoted script string inside a double-quoted attribute:
// anything that could end or escape either, start a character reference, or is not printable
// ASCII is refused rather than escaped.
bool writable_site_url(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
  for (char c : url) {
    if (c <= 0x20 || c >= 0x7f || c == '\'' || c == '"' || c == '\\' || c == '<' || c == '>' ||
        c == '&') {
      return false;
    }
  }
  return url.size() > std::string_view("https://").size();
}

int run(int argc, char** argv) {
  std::string source, output, site_url;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--source") {
      source = argv[i + 1];
    } else if (arg == "--output") {
      output = argv[i + 1];
    } else if (arg == "--site-url") {
      site_url = argv[i + 1];
    } else {
      throw std::runtime_error("unknown option " + arg);
    }
  }
  if (source.empty() || output.empty() || site_url.empty()) {
    throw std::runtime_error("usage: --source FILE --output FILE --site-url URL");
  }
  if (!writable_site_url(site_url)) {
    throw std::runtime_error("site URL \"" + site_url +
                             "\" is not an http(s) URL that can stand in the page as it is");
  }

  std::string page = ov::tools::read_text_file(source);
  const std::size_t at = page.find(kHandler);
  if (at == std::string::npos || page.find(kHandler, at + 1) != std::string::npos) {
    throw std::runtime_error(source + ": the handler text " + std::string(kHandler) +
                             " must appear exactly once");
  }
  page.replace(at, kHandler.size(), "location.href='" + site_url + "'");

  ov::tools::write_file(output, page);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return ov::tools::run_tool("ov_local_page_gen", [&] { return run(argc, argv); });
}
