// Draws the program's icon artwork and writes the icon files: an off-white ring holding a valley
// line under a low sun, on a near-black square, fully opaque. Run through tools/make-icons.sh;
// the output is committed and the build never draws it again.
//
//   ov_icon_gen <output folder>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/tool_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  double r, g, b;
};

constexpr Rgb kBackground{16, 18, 23};
constexpr Rgb kMark{242, 238, 230};
constexpr double kPi = 3.14159265358979323846;

// The artwork in unit coordinates (x right, y down, the square is [0,1] x [0,1]).
struct Artwork {
  double stroke;  // line width; kept at 1.5 pixels or more so small sizes still show the mark

  static constexpr double kCx = 0.5, kCy = 0.5, kRadius = 0.33;
  static constexpr double kSunX = 0.5, kSunY = 0.37, kSunRadius = 0.06;

  // The valley: hills meeting the ring on both sides, the lowest point in the middle.
  static double valley(double x) { return 0.585 + 0.075 * std::cos(2 * kPi * (x - 0.5) / 0.42); }
  static double valley_slope(double x) {
    return -0.075 * 2 * kPi / 0.42 * std::sin(2 * kPi * (x - 0.5) / 0.42);
  }

  // How much of the point (x, y) the mark covers: 1 on a line, 0 elsewhere (sampled, so the
  // caller's supersampling gives the anti-aliasing).
  bool mark(double x, double y) const {
    const double d = std::hypot(x - kCx, y - kCy);
    if (std::abs(d - kRadius) <= stroke / 2) return true;
    if (std::hypot(x - kSunX, y - kSunY) <= kSunRadius) return true;
    if (d < kRadius) {
      const double vertical = std::abs(y - valley(x));
      const double slope = valley_slope(x);
      if (vertical / std::sqrt(1 + slope * slope) <= stroke / 2) return true;
    }
    return false;
  }

  // The valley floor inside the ring, below the line: a faint shade of the mark colour.
  static bool shade(double x, double y) {
    return std::hypot(x - kCx, y - kCy) < kRadius && y > valley(x);
  }
};

// Straight RGBA, rows top to bottom, every alpha 255.
Bytes draw(int size) {
  const Artwork art{std::max(0.07, 1.5 / size)};
  constexpr int kSamples = 8;  // per axis
  Bytes rgba(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int mark = 0, shade = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) / size;
          const double y = (py + (sy + 0.5) / kSamples) / size;
          if (art.mark(x, y)) {
            ++mark;
          } else if (Artwork::shade(x, y)) {
            ++shade;
          }
        }
      }
      const double total = kSamples * kSamples;
      const double m = mark / total, s = 0.16 * shade / total;
      const double keep = 1 - m - s;
      auto channel = [&](double bg, double fg) {
        return static_cast<std::uint8_t>(std::lround(bg * keep + fg * (m + s)));
      };
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      out[0] = channel(kBackground.r, kMark.r);
      out[1] = channel(kBackground.g, kMark.g);
      out[2] = channel(kBackground.b, kMark.b);
      out[3] = 255;
    }
  }
  return rgba;
}

void append_to(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// An 8-bit RGBA PNG, not interlaced, with only the IHDR, IDAT and IEND chunks: no gamma, colour
// profile, time or text chunk, so the same pixels always give the same file.
Bytes encode_png(const Bytes& rgba, int size) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) throw std::runtime_error("libpng: out of memory");
  Bytes out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng: cannot encode");
  }
  png_set_write_fn(png, &out, append_to, nullptr);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, &rgba[static_cast<std::size_t>(y) * size * 4]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes png_of_size(int size) {
  return encode_png(draw(size), size);
}

void put_le16(Bytes& out, unsigned v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
void put_le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff);
}
void put_be32(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back((v >> (8 * i)) & 0xff);
}

// Windows icon: the 32 x 32 image first (the one taken as the default window icon), every image
// a PNG stream.
Bytes make_ico() {
  const int sizes[] = {32, 16, 24, 48, 64, 256};
  std::vector<Bytes> images;
  for (int size : sizes) images.push_back(png_of_size(size));
  Bytes out;
  put_le16(out, 0);  // reserved
  put_le16(out, 1);  // icon
  put_le16(out, static_cast<unsigned>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(sizes[i] >= 256 ? 0 : sizes[i]);  // width; 0 means 256
    out.push_back(sizes[i] >= 256 ? 0 : sizes[i]);  // height
    out.push_back(0);                               // colour count
    out.push_back(0);                               // reserved
    put_le16(out, 1);                               // planes
    put_le16(out, 32);                              // bits per pixel
    put_le32(out, static_cast<std::uint32_t>(images[i].size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// Apple icon: big-endian lengths that count their own 8-byte headers.
Bytes make_icns() {
  const struct {
    const char* type;
    int size;
  } entries[] = {{"icp4", 16}, {"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  Bytes body;
  for (const auto& entry : entries) {
    const Bytes image = png_of_size(entry.size);
    body.insert(body.end(), entry.type, entry.type + 4);
    put_be32(body, static_cast<std::uint32_t>(image.size() + 8));
    body.insert(body.end(), image.begin(), image.end());
  }
  Bytes out{'i', 'c', 'n', 's'};
  put_be32(out, static_cast<std::uint32_t>(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ov_icon_gen <output folder>\n");
    return 2;
  }
  return ov::tools::run_tool("ov_icon_gen", [&] {
    using ov::tools::write_file;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    write_file(dir / "32x32.png", png_of_size(32));
    write_file(dir / "128x128.png", png_of_size(128));
    write_file(dir / "128x128@2x.png", png_of_size(256));
    write_file(dir / "icon.icns", make_icns());
    write_file(dir / "icon.ico", make_ico());
    return 0;
  });
}
