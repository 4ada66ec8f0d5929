// Files as cameras and other programs write them: a JPEG or PNG of a store
// with EXIF, XMP and ICC blocks put in as they come, orientation included
// (the program's own writers always store orientation 1, so they cannot make
// these). Shared by the open path, editor and tav1-batch tests.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"
#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"

namespace tav1::test {

struct CameraBlocks {
  std::vector<std::uint8_t> exif;  // TIFF structure (exif_fixture.h MakeExif), or raw bytes
  std::string xmp;
  std::vector<std::uint8_t> icc;
};

namespace camera_detail {
using Bytes = std::vector<std::uint8_t>;

inline Bytes Segment(int marker, const Bytes& payload) {
  const std::size_t n = payload.size() + 2;
  Bytes s(n + 2);
  s[0] = 0xFF;
  s[1] = static_cast<std::uint8_t>(marker);
  s[2] = static_cast<std::uint8_t>(n >> 8);
  s[3] = static_cast<std::uint8_t>(n);
  if (!payload.empty()) std::memcpy(s.data() + 4, payload.data(), payload.size());
  return s;
}

inline Bytes Chunk(const char* type, const Bytes& data) {
  const std::size_t n = data.size();
  Bytes c(n + 12);
  auto put32 = [&c](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) c[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put32(0, static_cast<std::uint32_t>(n));
  std::memcpy(c.data() + 4, type, 4);
  if (n > 0) std::memcpy(c.data() + 8, data.data(), n);
  put32(n + 8, static_cast<std::uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(n + 4))));
  return c;
}

inline Bytes Deflate(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(n);
  compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(n);
  return z;
}
}  // namespace camera_detail

// A baseline JPEG of `store` with the blocks after its JFIF segment: APP1
// EXIF, APP1 XMP, the profile in one APP2 chunk (keep it below 64 KB).
inline std::vector<std::uint8_t> CameraJpeg(const std::vector<std::uint8_t>& store, const CameraBlocks& b,
                                            int quality = 95) {
  using namespace camera_detail;
  const Bytes plain = EncodeJpeg(store, quality, false);
  const std::size_t app0End = 4 + ((plain[4] << 8) | plain[5]);  // SOI + APP0
  Bytes out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(app0End));
  auto add = [&out](const Bytes& s) { out.insert(out.end(), s.begin(), s.end()); };
  if (!b.exif.empty()) {
    Bytes p = {'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), b.exif.begin(), b.exif.end());
    add(Segment(0xE1, p));
  }
  if (!b.xmp.empty()) {
    const std::string ns = std::string("http://ns.adobe.com/xap/1.0/") + '\0';
    Bytes p(ns.begin(), ns.end());
    p.insert(p.end(), b.xmp.begin(), b.xmp.end());
    add(Segment(0xE1, p));
  }
  if (!b.icc.empty()) {
    const std::string id = std::string("ICC_PROFILE") + '\0';
    Bytes p(id.begin(), id.end());
    p.push_back(1);
    p.push_back(1);
    p.insert(p.end(), b.icc.begin(), b.icc.end());
    add(Segment(0xE2, p));
  }
  out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(app0End), plain.end());
  return out;
}

// A PNG of `store` (written by the program's writer to `scratchPath`) with
// iCCP, eXIf and iTXt XMP chunks after IHDR.
inline std::vector<std::uint8_t> CameraPng(const std::vector<std::uint8_t>& store, const CameraBlocks& b,
                                           const std::string& scratchPath) {
  using namespace camera_detail;
  WritePng(scratchPath, store);
  const Bytes plain = ReadFileBytes(scratchPath);
  const std::size_t ihdrEnd = 8 + 25;
  Bytes out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(ihdrEnd));
  auto add = [&out](const Bytes& s) { out.insert(out.end(), s.begin(), s.end()); };
  if (!b.icc.empty()) {
    Bytes d = {'I', 'C', 'C', 0, 0};
    const Bytes z = Deflate(b.icc);
    d.insert(d.end(), z.begin(), z.end());
    add(Chunk("iCCP", d));
  }
  if (!b.exif.empty()) add(Chunk("eXIf", b.exif));
  if (!b.xmp.empty()) {
    const std::string head = std::string("XML:com.adobe.xmp") + '\0' + '\0' + '\0' + '\0' + '\0';
    Bytes d(head.begin(), head.end());
    d.insert(d.end(), b.xmp.begin(), b.xmp.end());
    add(Chunk("iTXt", d));
  }
  out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(ihdrEnd), plain.end());
  return out;
}

// The pixel (x, y), counted from the top-left, of a 24-bit fixed-layout store
// as blue, green, red packed into one number.
inline std::uint32_t PixelAt(const std::vector<std::uint8_t>& store, int x, int y) {
  const bmp::HeaderView h = CheckFixedImage(store);
  const std::size_t at = bmp::kRows24Offset +
                         static_cast<std::size_t>(h.height - 1 - y) * static_cast<std::size_t>(bmp::Stride24(h.width)) +
                         3u * static_cast<std::size_t>(x);
  return store[at] | (store[at + 1] << 8) | (static_cast<std::uint32_t>(store[at + 2]) << 16);
}

// Where the upright picture's pixel (x, y) lies in a picture stored w x h in
// the camera's orientation o (1..8), as the EXIF orientation tag defines it.
struct StoredAt {
  int x, y;
};
inline StoredAt StoredPixelOf(int o, int x, int y, int w, int h) {
  switch (o) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};                  // stored row 0 is the left column
    case 6: return {y, h - 1 - x};          // stored row 0 is the right column
    case 7: return {w - 1 - y, h - 1 - x};  // ... the right column, read upwards
    case 8: return {w - 1 - y, x};          // ... the left column, read upwards
    default: return {x, y};
  }
}

}  // namespace tav1::test
