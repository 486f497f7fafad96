/*
 * Checks the shipped icon files byte by byte: the Windows .ico directory, the loose PNG files and
 * the Apple .icns container are each walked by hand. Every PNG found goes through one checker that
 * reads its chunk list and then decodes it with libpng to confirm its size and full opacity. The
 * built-in default window icon is compared with the first .ico image decoded the same way, so the
 * two have to stay in step.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "context/default_window_icon.h"

namespace ov {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads from the icons folder fixed at build time by OV_ICONS_DIR; a file that cannot be opened is
// reported as a failure and yields an empty buffer, which the callers' size checks then reject.
Bytes read_icon_file(const std::string& name) {
  const std::string path = std::string(OV_ICONS_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian readers for the .ico directory; le32 widens the top byte to 32 bits before
// shifting it by 24, so it never lands in the sign bit of an int.
std::uint32_t le16(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
// Big-endian reader for PNG chunk lengths, IHDR fields and .icns headers.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Straight RGBA of a PNG stream; empty when it does not decode (libpng checks the CRCs).
Bytes decode_rgba(const Bytes& png) {
  png_image image;
  // The simplified libpng API needs a zeroed png_image with its version set before begin_read.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Asking for RGBA after the header is read makes libpng convert whatever format is stored, so a
  // 32 by 32 image comes back as 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for packed rows with no padding, which the later size check relies on.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  return rgba;
}

// Checks one PNG stream as the icon files must hold it: the given size, 8-bit RGBA, not
// interlaced, only IHDR, IDAT and IEND, every pixel opaque.
void expect_icon_png(const Bytes& png, std::uint32_t size, const std::string& what) {
  SCOPED_TRACE(what);
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 8-byte signature plus one whole IHDR chunk (4 length + 4 type + 13 data + 4 CRC = 25
  // bytes) is the least a valid stream can hold.
  ASSERT_GE(png.size(), 8u + 25u);
  ASSERT_EQ(std::memcmp(png.data(), kSignature, 8), 0);

  std::vector<std::string> chunks;
  std::size_t at = 8;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the 12 added to
  // the length.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(&png[at]);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    // Checks the length against the bytes left before it is used to step, so a bad length cannot
    // run past the end.
    ASSERT_LE(length, png.size() - at - 12) << type;
    if (chunks.empty()) {
      ASSERT_EQ(type, "IHDR");
      // IHDR data: width and height as big-endian words, then bit depth at byte 8, colour type at
      // 9 (6 is RGBA) and interlace method at 12.
      const std::uint8_t* ihdr = &png[at + 8];
      EXPECT_EQ(be32(ihdr), size);
      EXPECT_EQ(be32(ihdr + 4), size);
      EXPECT_EQ(ihdr[8], 8) << "bit depth";
      EXPECT_EQ(ihdr[9], 6) << "colour type";
      EXPECT_EQ(ihdr[12], 0) << "interlace";
    }
    // Runs of the same type collapse into one entry, so several IDAT chunks still give exactly
    // IHDR, IDAT, IEND, while any other chunk makes the list differ.
    if (chunks.empty() || chunks.back() != type) chunks.push_back(type);
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
  EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  const Bytes rgba = decode_rgba(png);
  ASSERT_EQ(rgba.size(), std::size_t{size} * size * 4);
  // Alpha is every fourth byte starting at index 3, and i / 4 gives the pixel number in the
  // message.
  for (std::size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "pixel " << i / 4;
}

// width and height hold the raw directory bytes, in which 0 stands for 256.
struct IcoImage {
  std::uint32_t width, height;
  Bytes png;
};

// Parses the 6-byte header and the 16-byte entries that follow it, requiring 32-bit single-plane
// images stored back to back after the directory. On a failed bounds check it returns what it has
// collected so far, and the caller's count check then reports the problem.
std::vector<IcoImage> read_ico_images(const Bytes& ico) {
  std::vector<IcoImage> images;
  EXPECT_GE(ico.size(), 6u);
  if (ico.size() < 6) return images;
  EXPECT_EQ(le16(&ico[0]), 0u) << "reserved";
  EXPECT_EQ(le16(&ico[2]), 1u) << "type";
  const std::uint32_t count = le16(&ico[4]);
  EXPECT_GE(ico.size(), 6 + 16 * std::size_t{count});
  if (ico.size() < 6 + 16 * std::size_t{count}) return images;
  // The first image must start right after the directory, e.g. 6 + 16 × 6 = 102 for six entries,
  // and each later image where the one before it ended.
  std::uint32_t expected_offset = 6 + 16 * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = &ico[6 + 16 * i];
    EXPECT_EQ(entry[2], 0) << "colour count of entry " << i;
    EXPECT_EQ(entry[3], 0) << "reserved of entry " << i;
    EXPECT_EQ(le16(entry + 4), 1u) << "planes of entry " << i;
    EXPECT_EQ(le16(entry + 6), 32u) << "bit count of entry " << i;
    const std::uint32_t size = le32(entry + 8), offset = le32(entry + 12);
    EXPECT_EQ(offset, expected_offset) << "images follow the directory back to back";
    // The sum is taken in size_t, so a huge offset plus size cannot wrap around in 32 bits.
    EXPECT_LE(std::size_t{offset} + size, ico.size());
    if (std::size_t{offset} + size > ico.size()) return images;
    expected_offset = offset + size;
    images.push_back(
        {entry[0], entry[1], Bytes(ico.begin() + offset, ico.begin() + offset + size)});
  }
  EXPECT_EQ(expected_offset, ico.size());
  return images;
}

TEST(Icons, WindowsIconHoldsSixPngImagesInOrder) {
  const std::vector<IcoImage> images = read_ico_images(read_icon_file("icon.ico"));
  // Entry 0 is 32 pixels because the default window icon has to equal the first image decoded, as
  // the next test checks.
  const std::uint32_t sizes[] = {32, 16, 24, 48, 64, 256};
  ASSERT_EQ(images.size(), std::size(sizes));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::uint32_t stored = sizes[i] == 256 ? 0 : sizes[i];  // a byte: 0 stands for 256
    EXPECT_EQ(images[i].width, stored) << "entry " << i;
    EXPECT_EQ(images[i].height, stored) << "entry " << i;
    expect_icon_png(images[i].png, sizes[i], "icon.ico entry " + std::to_string(i));
  }
}

TEST(Icons, DefaultWindowIconIsTheFirstImageDecoded) {
  const WindowIcon& icon = context::default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Two calls have to return the same object, so the icon is built once and kept.
  EXPECT_EQ(&icon, &context::default_window_icon()) << "referenced in place, not rebuilt";

  const std::vector<IcoImage> images = read_ico_images(read_icon_file("icon.ico"));
  ASSERT_FALSE(images.empty());
  const Bytes decoded = decode_rgba(images[0].png);
  // std::equal over both ranges also fails on a length mismatch, for instance when decoding
  // returned an empty buffer.
  EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), decoded.begin(), decoded.end()));
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) ASSERT_EQ(icon.rgba[i], 255) << i / 4;
}

TEST(Icons, PngFilesHaveTheirNamedSizes) {
  const struct {
    const char* file;
    std::uint32_t size;
  } files[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  // The @2x file holds twice its named size, 256 pixels.
  for (const auto& f : files) expect_icon_png(read_icon_file(f.file), f.size, f.file);
}

TEST(Icons, AppleIconIsWellFormed) {
  const Bytes icns = read_icon_file("icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  // The header's big-endian length counts the whole file, including its own 8 bytes.
  EXPECT_EQ(be32(&icns[4]), icns.size());

  // Only these element types are decoded as PNG; the exact type list at the end refuses any other
  // element.
  const std::map<std::string, std::uint32_t> png_sizes = {
      {"icp4", 16}, {"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  std::size_t at = 8;
  std::vector<std::string> types;
  while (at + 8 <= icns.size()) {
    const std::string type(icns.begin() + at, icns.begin() + at + 4);
    const std::uint32_t length = be32(&icns[at + 4]);
    // Each element length includes its own 8-byte header, so a value below 8 would stall the walk
    // or give a reversed byte range.
    ASSERT_GE(length, 8u) << type;
    ASSERT_LE(length, icns.size() - at) << type;
    types.push_back(type);
    const auto known = png_sizes.find(type);
    if (known != png_sizes.end()) {
      expect_icon_png(Bytes(icns.begin() + at + 8, icns.begin() + at + length), known->second,
                      "icon.icns " + type);
    }
    at += length;
  }
  EXPECT_EQ(at, icns.size());
  EXPECT_EQ(types, (std::vector<std::string>{"icp4", "icp5", "ic07", "ic08", "ic09"}));
}

}  // namespace
}  // namespace ov
