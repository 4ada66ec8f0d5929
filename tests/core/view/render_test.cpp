// The view kernel against a straightforward reference: every view pixel of a
// rectangle is the area average (reduced) or the whole picture pixel
// (enlarged) that the definition gives, for both bit depths, both output
// formats, rectangles cut anywhere, and the two-core split.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "codecs/bmp_layout.h"
#include "core/view/render.h"

namespace tav1::view {
namespace {

using Store = std::vector<std::uint8_t>;

// Picture pixel (x, y), row 0 at the top, blue green red.
std::array<std::uint8_t, 3> Colour(int x, int y) {
  return {static_cast<std::uint8_t>((x * 37 + y * 11) & 255), static_cast<std::uint8_t>((x * x + 3 * y) & 255),
          static_cast<std::uint8_t>((x ^ (y * 5)) & 255)};
}

Store Picture24(int w, int h) {
  Store s = bmp::MakeImage(w, h, 24);
  const auto stride = static_cast<std::size_t>(bmp::Stride24(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto c = Colour(x, y);
      std::memcpy(s.data() + 54 + static_cast<std::size_t>(h - 1 - y) * stride + 3 * static_cast<std::size_t>(x), c.data(), 3);
    }
  return s;
}

// Palette entry i is Colour(i, 7); pixel (x, y) uses entry (x * 7 + y * 3) mod 256.
Store Picture8(int w, int h) {
  Store s = bmp::MakeImage(w, h, 8);
  for (int i = 0; i < 256; ++i) std::memcpy(s.data() + 54 + 4 * i, Colour(i, 7).data(), 3);
  const auto stride = static_cast<std::size_t>(bmp::Stride08(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s[1078 + static_cast<std::size_t>(h - 1 - y) * stride + x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
  return s;
}

std::array<std::uint8_t, 3> PixelOf(const PictureView& p, int x, int y) {
  const std::uint8_t* row = p.Row(y);
  const std::uint8_t* e = p.bits == 24 ? row + 3 * x : p.palette + 4 * row[x];
  return {e[0], e[1], e[2]};
}

// Part of picture pixel x inside view pixel X, in 1/num of a picture pixel.
long long Overlap(int x, int X, Scale s) {
  const long long lo = std::max<long long>(1LL * x * s.num, 1LL * X * s.den);
  const long long hi = std::min<long long>(1LL * (x + 1) * s.num, 1LL * (X + 1) * s.den);
  return hi > lo ? hi - lo : 0;
}

// The definition, one view pixel at a time over the whole picture.
std::array<std::uint8_t, 3> Reference(const PictureView& p, Scale s, int X, int Y) {
  if (!s.Reduces()) return PixelOf(p, static_cast<int>(1LL * X * s.den / s.num), static_cast<int>(1LL * Y * s.den / s.num));
  unsigned long long sum[3] = {0, 0, 0}, d = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const long long w = Overlap(x, X, s) * Overlap(y, Y, s);
      if (w == 0) continue;
      const auto c = PixelOf(p, x, y);
      for (int k = 0; k < 3; ++k) sum[k] += static_cast<unsigned long long>(w) * c[k];
      d += static_cast<unsigned long long>(w);
    }
  std::array<std::uint8_t, 3> out{};
  for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((sum[k] + d / 2) / d);
  return out;
}

constexpr std::uint8_t kUntouched = 0xA5;

// Renders r into a buffer of the rectangle's size and checks every pixel:
// the reference on the content, untouched elsewhere.
void Check(const PictureView& p, Scale s, Rect r, PixelFormat f, int threads, const char* what) {
  const int bpp = f == PixelFormat::Bgrx32 ? 4 : 3;
  const std::ptrdiff_t stride = r.width * bpp + 5;  // rows with slack of their own
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(stride * r.height), kUntouched);
  RenderView(p, s, r, Target{buf.data(), stride, f}, threads);
  const int cw = ContentExtent(p.width, s), ch = ContentExtent(p.height, s);
  int wrong = 0;
  for (int j = 0; j < r.height && wrong < 5; ++j)
    for (int i = 0; i < r.width && wrong < 5; ++i) {
      const int X = r.left + i, Y = r.top + j;
      const std::uint8_t* px = buf.data() + j * stride + i * bpp;
      if (X < 0 || Y < 0 || X >= cw || Y >= ch) {
        for (int k = 0; k < bpp; ++k)
          if (px[k] != kUntouched) ++wrong;
        continue;
      }
      const auto want = Reference(p, s, X, Y);
      const std::array<std::uint8_t, 3> got =
          f == PixelFormat::Bgrx32 ? std::array<std::uint8_t, 3>{px[0], px[1], px[2]}
                                   : std::array<std::uint8_t, 3>{px[2], px[1], px[0]};
      if (got != want || (f == PixelFormat::Bgrx32 && px[3] != 255)) {
        ++wrong;
        ADD_FAILURE() << what << " scale " << s.num << "/" << s.den << " view pixel (" << X << ", " << Y << ")";
      }
    }
  EXPECT_EQ(wrong, 0) << what << " scale " << s.num << "/" << s.den;
}

const Scale kScales[] = {{1, 16}, {1, 8}, {1, 4}, {1, 2}, {1, 1}, {2, 1}, {4, 1}, {8, 1},
                         {16, 81}, {3, 7}, {5, 11}, {2, 3}, {15, 17}};

TEST(RenderView, EveryRectangleMatchesTheDefinition) {
  // Odd sizes, so that rows are padded and the last view pixels cover the
  // picture only in part.
  const Store s24 = Picture24(37, 23);
  const Store s8 = Picture8(29, 17);
  for (const Store* store : {&s24, &s8}) {
    PictureView p;
    ASSERT_TRUE(ReadPicture(store->data(), store->size(), p));
    const char* what = p.bits == 24 ? "24-bit" : "8-bit";
    for (const Scale s : kScales) {
      const int cw = ContentExtent(p.width, s), ch = ContentExtent(p.height, s);
      Check(p, s, Rect{0, 0, cw, ch}, PixelFormat::Bgrx32, 1, what);
      // A rectangle inside the content, cut at odd places.
      Check(p, s, Rect{cw / 3, ch / 2, std::max(1, cw / 2), std::max(1, ch / 3)}, PixelFormat::Rgb24, 1, what);
      // Reaching past the content on every side: only the content is written.
      Check(p, s, Rect{-3, -2, cw + 7, ch + 5}, PixelFormat::Bgrx32, 1, what);
    }
  }
}

// Large enough for the second core; rows split between threads must land
// where a single thread puts them.
TEST(RenderView, TwoCoresGiveTheSamePictureAsOne) {
  const Store s24 = Picture24(2100, 1300);
  PictureView p;
  ASSERT_TRUE(ReadPicture(s24.data(), s24.size(), p));
  for (const Scale s : {Scale{1, 2}, Scale{16, 81}}) {
    const Rect r{3, 5, ContentExtent(p.width, s) - 3, ContentExtent(p.height, s) - 5};
    std::vector<std::uint8_t> one(static_cast<std::size_t>(r.width) * r.height * 4), two(one.size());
    RenderView(p, s, r, Target{one.data(), r.width * 4, PixelFormat::Bgrx32}, 1);
    RenderView(p, s, r, Target{two.data(), r.width * 4, PixelFormat::Bgrx32}, 0);
    EXPECT_EQ(one, two) << s.num << "/" << s.den;
    // And the reference at a few points, the last row included.
    for (const auto& [X, Y] : {std::pair{0, 0}, std::pair{r.width - 1, r.height - 1}, std::pair{r.width / 2, r.height / 2 + 1}}) {
      const std::uint8_t* px = one.data() + (static_cast<std::size_t>(Y) * r.width + X) * 4;
      const auto want = Reference(p, s, r.left + X, r.top + Y);
      EXPECT_EQ((std::array<std::uint8_t, 3>{px[0], px[1], px[2]}), want) << X << "," << Y;
    }
  }
}

TEST(ReadPicture, RefusesWhatIsNotAWholePicture) {
  Store cut = Picture24(4, 4);
  cut.pop_back();
  Store fourBit = Picture24(4, 4);
  bmp::Put16(fourBit.data() + 28, 4);
  Store empty = bmp::MakeImage(1, 1, 24);
  bmp::Put32(empty.data() + 18, 0);
  PictureView p;
  for (const Store& s : {Store{}, cut, fourBit, empty}) EXPECT_FALSE(ReadPicture(s.data(), s.size(), p));
  const Store ok = Picture8(3, 2);
  ASSERT_TRUE(ReadPicture(ok.data(), ok.size(), p));
  EXPECT_EQ(p.stride, 4);
  EXPECT_EQ(PixelOf(p, 2, 1), Colour((2 * 7 + 1 * 3) & 255, 7));
}

}  // namespace
}  // namespace tav1::view
