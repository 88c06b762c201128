// A rendered picture read back with libpng (when the tests are built with
// it): its size, how many pixels differ from its background, and how many
// colours it has, so that a test can tell a drawn page from a blank one.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifdef HAVE_LIBPNG
#include <png.h>
#endif

namespace airtally::testing {

struct Picture {
  int width = 0, height = 0;
  long inked = 0;  // pixels not of the background colour
  std::size_t colours = 0;
  std::uint32_t corner = 0;  // the first (top left) pixel, RGBA with red in the low byte
};

#ifdef HAVE_LIBPNG
inline constexpr bool libpng_linked = true;

// The picture at `path`; its background is `background` (RGBA, red in the
// low byte) or, when none is given, the colour of its first pixel.
inline std::optional<Picture> read_png(const std::string& path,
                                       std::optional<std::uint32_t> background = std::nullopt) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  const auto rgba_at = [&](std::size_t i) {
    return std::uint32_t{pixels[i]} | std::uint32_t{pixels[i + 1]} << 8 | std::uint32_t{pixels[i + 2]} << 16 |
           std::uint32_t{pixels[i + 3]} << 24;
  };
  p.corner = pixels.size() >= 4 ? rgba_at(0) : 0;
  const std::uint32_t paper = background ? *background : p.corner;
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const std::uint32_t rgba = rgba_at(i);
    colours.insert(rgba);
    p.inked += rgba != paper;
  }
  p.colours = colours.size();
  return p;
}
#else
inline constexpr bool libpng_linked = false;

inline std::optional<Picture> read_png(const std::string&, std::optional<std::uint32_t> = std::nullopt) {
  return std::nullopt;
}
#endif

}  // namespace airtally::testing
