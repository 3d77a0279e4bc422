/*
 * Converts between encoded image bytes and tightly packed RGBA pixels, and compares two images
 * pixel by pixel. Decoding first reads the size from the header where it can, refuses oversized
 * images, and only then lets SDL2_image decode and copies the surface into an Image. Encoding goes
 * the other way through an in-memory SDL stream, and saving writes those bytes to a file. Failures
 * come back as an empty result or false, so callers test the result.
 */
#include "engine/render/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "engine/core/file.h"
#include "engine/core/log.h"

namespace eng {

uint32_t Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // In an image 4 pixels wide, pixel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24. Widening y first
  // keeps the product from overflowing int.
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void Image::Set(int x, int y, uint32_t v) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

namespace {

Image FromSurface(SDL_Surface* s) {
  Image out;
  // RGBA32 means the bytes r, g, b, a in memory order on any byte order of the machine, which is
  // the layout Image keeps.
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  if (!conv) return out;
  out = Image(conv->w, conv->h);
  SDL_LockSurface(conv);
  // Copied row by row because a surface's pitch may be larger than width * 4, while Image has no
  // padding.
  for (int y = 0; y < conv->h; y++)
    SDL_memcpy(&out.rgba[static_cast<size_t>(y) * conv->w * 4],
               static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch,
               static_cast<size_t>(conv->w) * 4);
  SDL_UnlockSurface(conv);
  SDL_FreeSurface(conv);
  return out;
}

// A write-only SDL_RWops that appends to a std::string (SDL has no growing memory stream).
struct Sink {
  std::string bytes;
  // May lie beyond the end after a seek; the next write fills the gap with zero bytes.
  Sint64 pos = 0;
};

Sint64 SinkSize(SDL_RWops* rw) {
  return static_cast<Sink*>(rw->hidden.unknown.data1)->bytes.size();
}

Sint64 SinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* s = static_cast<Sink*>(rw->hidden.unknown.data1);
  Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? s->pos : s->bytes.size();
  if (base + offset < 0) return -1;
  s->pos = base + offset;
  return s->pos;
}

size_t SinkWrite(SDL_RWops* rw, const void* data, size_t size, size_t num) {
  auto* s = static_cast<Sink*>(rw->hidden.unknown.data1);
  size_t n = size * num;
  size_t end = static_cast<size_t>(s->pos) + n;
  // Only ever grows: a write after seeking back replaces bytes in place and keeps what follows.
  if (s->bytes.size() < end) s->bytes.resize(end);
  SDL_memcpy(s->bytes.data() + s->pos, data, n);
  s->pos = static_cast<Sint64>(end);
  return num;
}

size_t SinkRead(SDL_RWops*, void*, size_t, size_t) {
  return 0;
}

int SinkClose(SDL_RWops* rw) {
  // Frees the stream object only. The bytes belong to the Sink, which the caller reads after the
  // close.
  SDL_FreeRW(rw);
  return 0;
}

// Joins n bytes, the most significant first: 0x01 0x02 gives 258. The caller makes sure that at +
// n is within b.
uint32_t BigEndian(std::string_view b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// The size a PNG or JPEG header states, without decoding; false for other bytes.
bool HeaderSize(std::string_view b, uint32_t& w, uint32_t& h) {
  // The signature takes 8 bytes, the chunk length 4 and "IHDR" 4, so the width starts at 16 and
  // the height at 20, and 24 bytes are enough.
  if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n" && b.substr(12, 4) == "IHDR") {
    w = BigEndian(b, 16, 4);
    h = BigEndian(b, 20, 4);
    return true;
  }
  if (b.size() < 4 || static_cast<uint8_t>(b[0]) != 0xff || static_cast<uint8_t>(b[1]) != 0xd8)
    return false;
  // JPEG: walk the segments to the first start-of-frame marker.
  for (size_t i = 2; i + 9 <= b.size();) {
    if (static_cast<uint8_t>(b[i]) != 0xff) return false;
    uint8_t marker = static_cast<uint8_t>(b[i + 1]);
    // C4, C8 and CC lie in the start-of-frame range but mark other segments, so their bytes hold
    // no size.
    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      // After the marker come a 2-byte length and a 1-byte precision, then the height before the
      // width.
      h = BigEndian(b, i + 5, 2);
      w = BigEndian(b, i + 7, 2);
      return true;
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next one at 20.
    i += 2 + BigEndian(b, i + 2, 2);
  }
  return false;
}

std::string SizeText(uint64_t w, uint64_t h) {
  return std::to_string(w) + "x" + std::to_string(h) + " is over the limit of " +
         std::to_string(kMaxTextureSide) + " pixels a side";
}

}  // namespace

Image DecodeImage(std::string_view bytes, std::string_view what) {
  std::string error;
  Image out = DecodeImage(bytes, what, error);
  if (!error.empty()) LogError(error);
  return out;
}

Image DecodeImage(std::string_view bytes, std::string_view what, std::string& error) {
  uint32_t hw = 0, hh = 0;
  if (HeaderSize(bytes, hw, hh) && (hw > kMaxTextureSide || hh > kMaxTextureSide)) {
    error = "Image decode refused (" + std::string(what) + "): " + SizeText(hw, hh);
    return {};
  }
  SDL_RWops* rw = bytes.size() > INT_MAX
                      ? nullptr
                      : SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  // The 1 hands the stream over: SDL2_image closes it, on failure too.
  SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!s) {
    error = "Image decode failed (" + std::string(what) + "): " + IMG_GetError();
    return {};
  }
  // Catches formats whose header is not read above, and files where the decoded size differs from
  // the stated one.
  if (s->w > kMaxTextureSide || s->h > kMaxTextureSide) {
    error = "Image decode refused (" + std::string(what) + "): " + SizeText(s->w, s->h);
    SDL_FreeSurface(s);
    return {};
  }
  Image out = FromSurface(s);
  SDL_FreeSurface(s);
  return out;
}

Image LoadImageFile(const std::string& path) {
  auto bytes = ReadFile(path);
  if (!bytes) {
    LogError("Image file not found: " + path);
    return {};
  }
  return DecodeImage(*bytes, path);
}

std::string EncodePNG(const Image& image) {
  if (image.Empty()) {
    LogError("PNG encode: empty image");
    return {};
  }
  // The surface borrows the image's pixels without copying, so the image must outlive it; encoding
  // only reads them, which makes the const_cast harmless.
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                         image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    LogError(std::string("PNG encode: ") + SDL_GetError());
    return {};
  }
  Sink sink;
  SDL_RWops* rw = SDL_AllocRW();
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->size = SinkSize;
  rw->seek = SinkSeek;
  rw->read = SinkRead;
  rw->write = SinkWrite;
  rw->close = SinkClose;
  rw->hidden.unknown.data1 = &sink;
  // The 1 closes the stream through SinkClose, so rw must not be used after this call.
  int rc = IMG_SavePNG_RW(s, rw, 1);
  SDL_FreeSurface(s);
  if (rc != 0) {
    LogError(std::string("PNG encode: ") + IMG_GetError());
    return {};
  }
  return std::move(sink.bytes);
}

bool SavePNG(const Image& image, const std::string& path) {
  std::string bytes = EncodePNG(image);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened leaves the stream failed, so this test covers that case as
  // well.
  if (!out) {
    LogError("PNG write failed: " + path);
    return false;
  }
  return true;
}

ImageDiff CompareImages(const Image& a, const Image& b, int tolerance) {
  ImageDiff d;
  // Two empty images do not count as the same size, so a failed load cannot pass as a match;
  // fraction then stays 1.
  d.same_size = a.width == b.width && a.height == b.height && !a.Empty();
  if (!d.same_size) return d;
  size_t n = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < n; i++) {
    // The largest difference among the four channels decides: with tolerance 3, a pixel off by 3
    // passes and one off by 4 counts once.
    int worst = 0;
    for (int c = 0; c < 4; c++)
      worst = std::max(worst, std::abs(a.rgba[i * 4 + c] - b.rgba[i * 4 + c]));
    d.max_channel_delta = std::max(d.max_channel_delta, worst);
    if (worst > tolerance) d.differing++;
  }
  d.fraction = static_cast<double>(d.differing) / static_cast<double>(n);
  return d;
}

}  // namespace eng
