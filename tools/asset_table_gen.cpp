// Build-time generator of an embedded asset table: compresses every file below the given content
// folders, each into one Brotli stream, and writes a C++ source holding the streams as constant
// arrays plus the function that returns the table over them.
//
//   ov_asset_table_gen --function ns::name --cpp out.cpp --header out.h --dir D [--dir D...]

#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_text(const fs::path& path) {
  static const char* const kTextExtensions[] = {".html", ".htm", ".js",  ".mjs", ".css",
                                                ".json", ".svg", ".txt", ".xml", ".map"};
  const std::string ext = path.extension().string();
  return std::find(std::begin(kTextExtensions), std::end(kTextExtensions), ext) !=
         std::end(kTextExtensions);
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& data, bool text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()));
  std::size_t size = out.size();
  // Quality 11 and a 22-bit window: the smallest streams; the build pays the time once.
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             data.size(), data.data(), &size, out.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A qualified C++ name such as "ov::context::embedded_assets": identifiers joined by "::".
bool split_function_name(const std::string& qualified, std::string& ns, std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t sep = qualified.find("::", start);
    parts.push_back(qualified.substr(start, sep - start));
    if (sep == std::string::npos) break;
    start = sep + 2;
  }
  for (const std::string& part : parts) {
    if (part.empty() || std::isdigit(static_cast<unsigned char>(part[0]))) return false;
    for (char c : part) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
  }
  name = parts.back();
  parts.pop_back();
  ns.clear();
  for (const std::string& part : parts) ns += (ns.empty() ? "" : "::") + part;
  return true;
}

// Keys are escaped byte by byte so that any file name yields a valid literal.
std::string string_literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

int run(int argc, char** argv) {
  std::string function, cpp_path, header_path;
  std::vector<fs::path> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--function") {
      function = value;
    } else if (arg == "--cpp") {
      cpp_path = value;
    } else if (arg == "--header") {
      header_path = value;
    } else if (arg == "--dir") {
      dirs.emplace_back(value);
    } else {
      throw std::runtime_error("unknown option " + arg);
    }
  }
  std::string ns, name;
  if (function.empty() || cpp_path.empty() || header_path.empty() || dirs.empty()) {
    throw std::runtime_error("usage: --function NS::NAME --cpp FILE --header FILE --dir DIR...");
  }
  if (!split_function_name(function, ns, name)) {
    throw std::runtime_error("not a qualified C++ name: " + function);
  }

  // Ordered by key: the table looks keys up by binary search.
  std::map<std::string, fs::path> files;
  for (const fs::path& dir : dirs) {
    if (!fs::is_directory(dir)) throw std::runtime_error("not a folder: " + dir.string());
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
      if (!item.is_regular_file()) continue;
      const std::string key = "/" + item.path().lexically_relative(dir).generic_string();
      if (!files.emplace(key, item.path()).second) {
        throw std::runtime_error("two content files share the key " + key);
      }
    }
  }

  if (files.empty()) throw std::runtime_error("the content folders hold no file");

  std::ostringstream cpp;
  cpp << "// Generated by ov_asset_table_gen. Do not edit.\n"
      << "#include \"" << fs::path(header_path).filename().string() << "\"\n\n"
      << "#include <cstdint>\n\nnamespace {\n\n";
  std::size_t index = 0;
  for (const auto& [key, path] : files) {
    const std::vector<std::uint8_t> stream = compress(read_file(path), is_text(path));
    cpp << "// " << string_literal(key) << "\nalignas(8) constexpr std::uint8_t kAsset" << index
        << "[] = {";
    for (std::size_t i = 0; i < stream.size(); ++i) {
      if (i % 16 == 0) cpp << "\n   ";
      cpp << ' ' << static_cast<unsigned>(stream[i]) << ',';
    }
    cpp << "\n};\n\n";
    ++index;
  }
  cpp << "constexpr ov::AssetEntry kEntries[] = {\n";
  index = 0;
  for (const auto& [key, path] : files) {
    cpp << "    {" << string_literal(key) << ", kAsset" << index++ << "},\n";
  }
  cpp << "};\n\n}  // namespace\n\n";
  if (!ns.empty()) cpp << "namespace " << ns << " {\n\n";
  cpp << "ov::AssetTable " << name << "() { return ov::AssetTable(kEntries); }\n";
  if (!ns.empty()) cpp << "\n}  // namespace " << ns << "\n";

  std::ostringstream header;
  header << "// Generated by ov_asset_table_gen. Do not edit.\n#pragma once\n\n"
         << "#include \"shell/core/asset_table.h\"\n\n";
  if (!ns.empty()) header << "namespace " << ns << " {\n\n";
  header << "// The embedded asset table (" << files.size() << " files).\nov::AssetTable " << name
         << "();\n";
  if (!ns.empty()) header << "\n}  // namespace " << ns << "\n";

  write_file(cpp_path, cpp.str());
  write_file(header_path, header.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ov_asset_table_gen: %s\n", e.what());
    return 1;
  }
}
