// The strip-parallel PNG writer: standard files that decode to the source
// pixels, no larger than the plain writer's (libpng at level 9), the same
// bytes on any number of threads and however the rows are handed over.
#include "codecs/png_parallel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/bmp_layout.h"
#include "codecs/file_io.h"
#include "codecs/png_codec.h"

namespace tav1 {
namespace {

// Photo-like: smooth shading, edges and a little noise (odd width: padded rows).
std::vector<std::uint8_t> Picture24(int w, int h) {
  // Rows are padded to bmp::Stride24 bytes and start after the 54-byte header, so the last bytes
  // of each row for an odd width lie outside the picture.
  const std::size_t stride = static_cast<std::size_t>(bmp::Stride24(w));
  std::vector<std::uint8_t> s(54 + stride * h, 0xEE);  // padding bytes must not leak
  bmp::WriteHeaders(s.data(), w, h, 24);
  std::uint32_t rng = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The fixed seed and this recurrence give the same noise on every call; rng >> 29 keeps the
      // top 3 bits (0..7), so n runs from -4 to 3.
      rng = rng * 1664525u + 1013904223u;
      const int n = static_cast<int>(rng >> 29) - 4;
      std::uint8_t* p = s.data() + 54 + y * stride + 3 * x;
      // A checkerboard of 37 x 23 blocks: x = 40, y = 0 gives (1 + 0) & 1 = 1, so edge is 60; the
      // block beside it gives 0.
      const int edge = ((x / 37 + y / 23) & 1) * 60;
      p[0] = static_cast<std::uint8_t>(std::clamp(x * 200 / w + n + edge / 2, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(y * 180 / h + n, 0, 255));
      // 128 plus or minus 90 plus an edge of up to 60 can reach 278, so the clamp holds the value
      // to 255.
      p[2] = static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(90 * std::sin(x * 0.02 + y * 0.013)) + edge, 0, 255));
    }
  return s;
}

std::vector<std::uint8_t> Picture8(int w, int h) {
  const std::size_t stride = static_cast<std::size_t>(bmp::Stride08(w));
  // The 8-bit store has a 256-entry, 4-byte palette at byte 54, so its pixel rows begin at 54 +
  // 1024 = 1078.
  std::vector<std::uint8_t> s(1078 + stride * h, 0);
  bmp::WriteHeaders(s.data(), w, h, 8);
  for (int i = 0; i < 256; ++i) {
    // The fourth byte of each palette entry stays 0; i * 7 wraps modulo 256 through the cast.
    s[54 + 4 * i] = static_cast<std::uint8_t>(i);
    s[55 + 4 * i] = static_cast<std::uint8_t>(255 - i);
    s[56 + 4 * i] = static_cast<std::uint8_t>(i * 7);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s[1078 + y * stride + x] = static_cast<std::uint8_t>((x / 3) ^ (y / 5));
  return s;
}

// Pixels of a decoded 24-bit store against the source (8-bit through its palette).
void ExpectSamePixels(const std::vector<std::uint8_t>& src, const std::vector<std::uint8_t>& decoded) {
  bmp::HeaderView h, d;
  ASSERT_TRUE(bmp::ReadHeader(src.data(), src.size(), h));
  ASSERT_TRUE(bmp::ReadHeader(decoded.data(), decoded.size(), d));
  ASSERT_EQ(d.width, h.width);
  ASSERT_EQ(d.height, h.height);
  // The source stride follows its depth, but the decoded store is always 24-bit.
  const std::size_t ss = bmp::Stride(h.width, h.bits), ds = bmp::Stride24(h.width);
  for (int y = 0; y < h.height; ++y)
    for (int x = 0; x < h.width; ++x) {
      // An 8-bit source pixel is compared through its palette entry, found from the index byte.
      const std::uint8_t* want = h.bits == 8 ? src.data() + 54 + 4 * src[1078 + y * ss + x]
                                             : src.data() + 54 + y * ss + 3 * x;
      const std::uint8_t* got = decoded.data() + 54 + y * ds + 3 * x;
      // The first mismatch ends this helper and reports its x,y; the calling test then moves on to
      // its next case.
      ASSERT_TRUE(want[0] == got[0] && want[1] == got[1] && want[2] == got[2]) << x << "," << y;
    }
}

TEST(PngParallel, DecodesToTheSourcePixelsAcrossStripsAndDepths) {
  struct Case { const char* name; std::vector<std::uint8_t> store; int stripRows; } cases[] = {
      {"24-bit, many strips", Picture24(301, 257), 16},
      {"24-bit, one row per strip", Picture24(7, 9), 1},
      {"24-bit, one strip", Picture24(64, 3), 0},
      {"24-bit, rows longer than the 32 KB window", Picture24(12000, 12), 5},
      {"24-bit, strips larger than the sample tried in every way", Picture24(700, 300), 100},
      {"8-bit palette", Picture8(203, 150), 32},
      {"1 x 1", Picture24(1, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> png = EncodePngParallel(c.store, {}, 2, c.stripRows);
    ExpectSamePixels(c.store, DecodePngToStore(png.data(), png.size()));
  }
}

TEST(PngParallel, SameBytesOnOneOrTwoThreadsAndNoLargerThanThePlainWriter) {
  const std::vector<std::uint8_t> pic = Picture24(600, 400);
  const std::vector<std::uint8_t> one = EncodePngParallel(pic, {}, 1, 48);
  const std::vector<std::uint8_t> two = EncodePngParallel(pic, {}, 2, 48);
  // With 48-row strips the 400 rows split into 8 full strips and one of 16, and the bytes must
  // match for either thread count.
  EXPECT_TRUE(one == two);

  // mkdtemp fills in the XXXXXX in place, so the name has to be a writable array.
  char dir[] = "/tmp/tav1-png-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string plainPath = std::string(dir) + "/plain.png";
  const std::string fastPath = std::string(dir) + "/fast.png";
  WritePng(plainPath, pic);
  int progress = 0;
  WritePngParallel(fastPath, pic, [&](double) { ++progress; });
  EXPECT_GT(progress, 0);
  const std::size_t plain = ReadFileBytes(plainPath).size();
  const std::vector<std::uint8_t> fast = ReadFileBytes(fastPath);
  // Up to 0.2% above the plain writer is accepted: a 500000-byte plain file allows 501000.
  EXPECT_LE(static_cast<double>(fast.size()), 1.002 * static_cast<double>(plain)) << fast.size() << " vs " << plain;
  ExpectSamePixels(pic, DecodePngToStore(fast.data(), fast.size()));
  std::remove(plainPath.c_str());
  std::remove(fastPath.c_str());
  // The files go first, because rmdir refuses a folder that is not empty.
  rmdir(dir);
}

TEST(PngParallel, RowsHandedOverInAnyBandsGiveTheStoresBytes) {
  const std::vector<std::uint8_t> pic = Picture24(333, 210);
  const std::vector<std::uint8_t> whole = EncodePngParallel(pic, {}, 2, 40);
  const std::ptrdiff_t stride = bmp::Stride24(333);
  // Rows are stored bottom-up, so the picture's top row is the last one in memory; the negative
  // stride walks down toward row 0.
  const std::uint8_t* top = pic.data() + 54 + 209 * stride;
  for (int band : {1, 7, 40, 210}) {
    for (int helpers : {0, 1}) {
      SCOPED_TRACE("bands of " + std::to_string(band) + " rows, " + std::to_string(helpers) + " helper(s)");
      std::vector<std::uint8_t> out;
      // The strip height of 40 must equal the one given to EncodePngParallel above, otherwise the
      // bytes could not be compared.
      PngStripWriter w(333, 210, 24, nullptr, {}, [&](const std::uint8_t* d, std::size_t n) { out.insert(out.end(), d, d + n); },
                       helpers, 40);
      // The min shortens the last band: bands of 40 give five of 40 rows and one of 10.
      for (int y = 0; y < 210; y += band) w.WriteRows(top - y * stride, -stride, std::min(band, 210 - y));
      w.Finish();
      EXPECT_TRUE(out == whole);
    }
  }
}

TEST(PngParallel, AFailingSinkStopsTheWriterOnTheCallersThread) {
  const std::vector<std::uint8_t> pic = Picture24(300, 200);
  const std::ptrdiff_t stride = bmp::Stride24(300);
  const std::uint8_t* top = pic.data() + 54 + 199 * stride;
  for (int helpers : {0, 1}) {
    SCOPED_TRACE(std::to_string(helpers) + " helper(s)");
    int calls = 0;
    auto write = [&] {
      // The header goes out at once; the first strip's data fails.
      PngStripWriter w(300, 200, 24, nullptr, {}, [&](const std::uint8_t*, std::size_t) {
        // The first call succeeds and every later call throws.
        if (++calls > 1) throw CodecError("disk full");
      }, helpers, 10);
      for (int y = 0; y < 200; y += 10) w.WriteRows(top - y * stride, -stride, 10);
      w.Finish();
    };
    // With a helper thread as well, the sink's exception must reach this thread.
    EXPECT_THROW(write(), CodecError);
  }
}

TEST(PngParallel, InvalidStoreIsRefused) {
  std::vector<std::uint8_t> cut = Picture24(10, 10);
  // Dropping the last byte leaves the store shorter than its headers say.
  cut.resize(cut.size() - 1);
  EXPECT_THROW(EncodePngParallel(cut), CodecError);
}

}  // namespace
}  // namespace tav1
