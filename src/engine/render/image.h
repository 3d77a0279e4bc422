// CPU images: 8-bit RGBA pixels, top row first, and PNG encoding and decoding.
// Main thread only (but the decode that reports through `error`, which the work-ahead
// thread may run); it calls nothing back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace eng {

// The largest width or height of a texture or widget. A decoded image costs 4 bytes a
// pixel (and more while it is converted): a 1 MB PNG may ask for gigabytes.
constexpr int kMaxTextureSide = 8192;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes: r, g, b, a

  Image() = default;
  // A transparent black image.
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  bool Empty() const { return width <= 0 || height <= 0; }
  // Pixel (x, y) from the top-left corner; out of range reads transparent black.
  uint32_t At(int x, int y) const;  // 0xRRGGBBAA
  void Set(int x, int y, uint32_t rgba);
};

// PNG (or any format SDL2_image reads) from bytes in memory. Empty image and an error
// line naming `what` when the bytes are not an image or a side is over kMaxTextureSide
// (PNG and JPEG headers are checked before anything is decoded).
Image DecodeImage(std::string_view bytes, std::string_view what = "image");
// The same, with the error line put in `error` (left as it was on success) instead of
// logged: it touches nothing else, so it may run off the main thread.
Image DecodeImage(std::string_view bytes, std::string_view what, std::string& error);
// Reads an image file; empty image and an error line when it cannot.
Image LoadImageFile(const std::string& path);
// PNG bytes of the image (empty on failure, with an error line).
std::string EncodePNG(const Image& image);
// Writes a PNG file; false and an error line on failure.
bool SavePNG(const Image& image, const std::string& path);

// Image comparison for golden tests: pixels whose channels differ by more than
// `tolerance` (0..255) count as different.
struct ImageDiff {
  bool same_size = false;
  int differing = 0;
  double fraction = 1.0;  // differing / all pixels
  int max_channel_delta = 0;
};
ImageDiff CompareImages(const Image& a, const Image& b, int tolerance);

}  // namespace eng
