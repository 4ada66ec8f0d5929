#include "core/view/render.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "codecs/bmp_layout.h"
#include "core/tone/cpu_features.h"

namespace tav1::view {

bool ReadPicture(const std::uint8_t* data, std::size_t size, PictureView& out) {
  bmp::HeaderView h;
  if (!bmp::ReadHeader(data, size, h)) return false;
  if ((h.bits != 8 && h.bits != 24) || h.width <= 0 || h.height <= 0) return false;
  const std::uint64_t need = bmp::ImageBytes(h.width, h.height, h.bits);
  if (need == 0 || need > size) return false;
  out.rows = data + bmp::RowsOffset(h.bits);
  out.palette = h.bits == 8 ? data + bmp::kPaletteOffset : nullptr;
  out.width = h.width;
  out.height = h.height;
  out.bits = h.bits;
  out.stride = static_cast<std::ptrdiff_t>(bmp::Stride(h.width, h.bits));
  return true;
}

namespace {

inline void Put(std::uint8_t* p, PixelFormat f, unsigned b, unsigned g, unsigned r) {
  if (f == PixelFormat::Bgrx32) {
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
    p[3] = 255;
  } else {
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
  }
}

// ---------------------------------------------------------------- enlarged and 1:1

// Blue, green, red of a 24-bit pixel as one 0xffRRGGBB word. Reads four
// bytes: the caller makes sure the fourth one lies inside the store.
inline std::uint32_t Word24(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v | 0xFF000000u;
}

void RenderWhole(const PictureView& pic, Scale s, int xa, int xb, int ya, int yb, std::uint8_t* out0,
                 std::ptrdiff_t stride, PixelFormat f) {
  const int bpp = f == PixelFormat::Bgrx32 ? 4 : 3;
  std::vector<int> xs(static_cast<std::size_t>(xb - xa));
  for (int X = xa; X < xb; ++X)
    xs[static_cast<std::size_t>(X - xa)] =
        static_cast<int>(static_cast<std::int64_t>(X) * s.den / s.num);
  std::uint32_t palette[256];
  if (pic.bits == 8)
    for (int i = 0; i < 256; ++i) palette[i] = Word24(pic.palette + 4 * i);  // the reserved byte follows
  // The last pixel of the bottom row of the picture may end the store: only
  // there is the whole-word read of a 24-bit pixel not safe.
  const int lastX = pic.width - 1;
  for (int Y = ya; Y < yb; ++Y) {
    const int y = static_cast<int>(static_cast<std::int64_t>(Y) * s.den / s.num);
    const std::uint8_t* row = pic.Row(y);
    std::uint8_t* out = out0 + static_cast<std::ptrdiff_t>(Y - ya) * stride;
    if (f == PixelFormat::Bgrx32) {
      if (pic.bits == 24) {
        const bool edge = y == 0;  // picture row 0 is the last row of the store
        for (const int x : xs) {
          const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
          const std::uint32_t v = (edge && x == lastX) ? (0xFF000000u | p[0] | (p[1] << 8) | (p[2] << 16)) : Word24(p);
          std::memcpy(out, &v, 4);
          out += 4;
        }
      } else {
        for (const int x : xs) {
          std::memcpy(out, &palette[row[x]], 4);
          out += 4;
        }
      }
      continue;
    }
    for (const int x : xs) {
      const std::uint8_t* e = pic.bits == 24 ? row + 3 * static_cast<std::ptrdiff_t>(x) : pic.palette + 4 * static_cast<std::size_t>(row[x]);
      Put(out, f, e[0], e[1], e[2]);
      out += bpp;
    }
  }
}

// ---------------------------------------------------------------- reduced

// The picture pixels under one view pixel along one axis, clipped to the
// picture: weights in units of 1/num picture pixel; the pixels strictly
// between first and last are wholly inside and weigh num.
struct Span {
  int first = 0;
  int last = 0;
  std::uint32_t wFirst = 0;
  std::uint32_t wLast = 0;
  std::uint32_t total = 0;
};

Span SpanAt(int v, Scale s, int extent) {
  const std::int64_t lo = static_cast<std::int64_t>(v) * s.den;
  const std::int64_t hi = lo + s.den;
  Span sp;
  sp.first = static_cast<int>(lo / s.num);
  sp.last = static_cast<int>(std::min<std::int64_t>((hi - 1) / s.num, extent - 1));
  auto weight = [&](int x) {
    return static_cast<std::uint32_t>(std::min<std::int64_t>(hi, static_cast<std::int64_t>(x + 1) * s.num) -
                                      std::max<std::int64_t>(lo, static_cast<std::int64_t>(x) * s.num));
  };
  sp.wFirst = weight(sp.first);
  sp.wLast = weight(sp.last);
  sp.total = sp.first == sp.last
                 ? sp.wFirst
                 : sp.wFirst + sp.wLast + static_cast<std::uint32_t>(sp.last - sp.first - 1) * s.num;
  return sp;
}

inline std::uint32_t WeightAt(const Span& sp, int x, Scale s) {
  return x == sp.first ? sp.wFirst : (x == sp.last ? sp.wLast : static_cast<std::uint32_t>(s.num));
}

// acc[i] (=|+=) the sum over the rows j < kRows of w[j] * row[j][i]. Several
// rows at once, so that the sums go through memory once for all of them.
// Sixteen-bit sums hold every reduction the view makes (denominator <= 256,
// so a column sum is at most 256 x 255).
template <int kRows, bool kFirst, bool kUnit, class Acc>
inline __attribute__((always_inline)) void AccBody(Acc* acc, const std::uint8_t* const* rows, std::size_t n,
                                                   const unsigned* w) {
  const std::uint8_t* r0 = rows[0];
  const std::uint8_t* r1 = kRows > 1 ? rows[1] : rows[0];
  const std::uint8_t* r2 = kRows > 2 ? rows[2] : rows[0];
  const std::uint8_t* r3 = kRows > 3 ? rows[3] : rows[0];
  const Acc w0 = static_cast<Acc>(w[0]);
  const Acc w1 = static_cast<Acc>(kRows > 1 ? w[1] : 0);
  const Acc w2 = static_cast<Acc>(kRows > 2 ? w[2] : 0);
  const Acc w3 = static_cast<Acc>(kRows > 3 ? w[3] : 0);
  for (std::size_t i = 0; i < n; ++i) {
    Acc v;
    if constexpr (kUnit) {
      v = r0[i];
      if constexpr (kRows > 1) v = static_cast<Acc>(v + r1[i]);
      if constexpr (kRows > 2) v = static_cast<Acc>(v + r2[i]);
      if constexpr (kRows > 3) v = static_cast<Acc>(v + r3[i]);
    } else {
      v = static_cast<Acc>(w0 * r0[i]);
      if constexpr (kRows > 1) v = static_cast<Acc>(v + w1 * r1[i]);
      if constexpr (kRows > 2) v = static_cast<Acc>(v + w2 * r2[i]);
      if constexpr (kRows > 3) v = static_cast<Acc>(v + w3 * r3[i]);
    }
    acc[i] = kFirst ? v : static_cast<Acc>(acc[i] + v);
  }
}

template <int kRows, class Acc>
inline __attribute__((always_inline)) void AccRows(Acc* acc, const std::uint8_t* const* rows, std::size_t n,
                                                   const unsigned* w, bool first) {
  bool unit = true;
  for (int j = 0; j < kRows; ++j) unit = unit && w[j] == 1;
  if (first) {
    if (unit)
      AccBody<kRows, true, true>(acc, rows, n, w);
    else
      AccBody<kRows, true, false>(acc, rows, n, w);
  } else {
    if (unit)
      AccBody<kRows, false, true>(acc, rows, n, w);
    else
      AccBody<kRows, false, false>(acc, rows, n, w);
  }
}

template <class Acc>
inline __attribute__((always_inline)) void AccDispatch(Acc* acc, const std::uint8_t* const* rows, int count,
                                                       std::size_t n, const unsigned* w, bool first) {
  switch (count) {
    case 1: AccRows<1>(acc, rows, n, w, first); break;
    case 2: AccRows<2>(acc, rows, n, w, first); break;
    case 3: AccRows<3>(acc, rows, n, w, first); break;
    default: AccRows<4>(acc, rows, n, w, first); break;
  }
}

// Pixels of a row accumulated together, so that the sums of a chunk stay in
// the first-level cache while every picture row under the view row adds to it.
constexpr int kChunkPixels = 2048;


// Rounded quotient (n + d / 2) / d, for the wide sums.
inline unsigned RoundedQuotient(std::uint64_t n, std::uint64_t d) { return static_cast<unsigned>((n + d / 2) / d); }

using U16x4 = std::uint16_t __attribute__((vector_size(8)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));
using F64x4 = double __attribute__((vector_size(32)));

// Blue, green and red of a column's 16-bit sums in lanes 0..2 (lane 3 reads
// the next column's blue, or the slack after the last, and is never used).
inline U32x4 Column(const std::uint16_t* a) {
  U16x4 v;
  std::memcpy(&v, a, sizeof v);
  return __builtin_convertvector(v, U32x4);
}

// Rounded quotients (n + d / 2) / d of the lanes, for sums n of 16-bit
// column sums (n + d / 2 < 2^25) and divisors d <= 2^16 (the view reduces at
// most to 1/16 of 16 x 16 picture pixels in units of 1/num), by one
// multiplication with rcp = 1 / d rounded to double. The product is within
// 2^-26 of the exact quotient q; a q that is not whole lies at least 2^-16
// from the whole numbers around it, so adding 2^-20 before truncating gives
// floor(q) in every case, whole q included.
inline U32x4 RoundedQuotients(U32x4 n, std::uint32_t d, double rcp) {
  const I32x4 half = __builtin_convertvector(n + d / 2, I32x4);
  const F64x4 q = __builtin_convertvector(half, F64x4) * rcp + 0x1p-20;
  return __builtin_convertvector(__builtin_convertvector(q, I32x4), U32x4);
}

struct Reduction {
  const PictureView* pic = nullptr;
  Scale s;
  std::vector<Span> cols;  // one per view column xa .. xb - 1
  int cx0 = 0;             // first and last picture column read
  int cx1 = 0;
  std::uint32_t fullTotal = 0;  // weight of a column wholly inside the picture: den
  PixelFormat format = PixelFormat::Bgrx32;
};

// The view rows ya .. yb - 1 of the reduction into out0 (row ya first): for
// each, the picture rows under it are summed column by column (vertical),
// then the columns under each view pixel (horizontal).
template <class Acc>
inline __attribute__((always_inline)) void ReduceRowsBody(const Reduction& red, int ya, int yb, std::uint8_t* out0,
                                                          std::ptrdiff_t stride) {
  constexpr bool kNarrow = sizeof(Acc) == 2;
  const PictureView& pic = *red.pic;
  const Scale s = red.s;
  const int columns = red.cx1 - red.cx0 + 1;
  std::vector<Acc> acc(3 * static_cast<std::size_t>(columns) + 1);
  std::vector<std::uint8_t> expanded(pic.bits == 8 ? 4 * 3 * static_cast<std::size_t>(kChunkPixels) : 0);
  // Narrow: column prefix sums, P[i] = columns 0 .. i - 1 together.
  std::vector<U32x4> prefix(kNarrow ? static_cast<std::size_t>(columns) + 1 : 0);
  const int bpp = red.format == PixelFormat::Bgrx32 ? 4 : 3;
  for (int Y = ya; Y < yb; ++Y) {
    const Span rs = SpanAt(Y, s, pic.height);
    for (int p0 = 0; p0 < columns; p0 += kChunkPixels) {
      const int n = std::min(kChunkPixels, columns - p0);
      Acc* a = acc.data() + 3 * static_cast<std::size_t>(p0);
      for (int y0 = rs.first; y0 <= rs.last; y0 += 4) {
        const int count = std::min(4, rs.last - y0 + 1);
        const std::uint8_t* bgr[4];
        unsigned w[4];
        for (int j = 0; j < count; ++j) {
          const int y = y0 + j;
          w[j] = WeightAt(rs, y, s);
          if (pic.bits == 24) {
            bgr[j] = pic.Row(y) + 3 * static_cast<std::ptrdiff_t>(red.cx0 + p0);
          } else {
            const std::uint8_t* idx = pic.Row(y) + red.cx0 + p0;
            std::uint8_t* e3 = expanded.data() + 3 * static_cast<std::size_t>(kChunkPixels) * j;
            for (int i = 0; i < n; ++i) std::memcpy(e3 + 3 * i, pic.palette + 4 * static_cast<std::size_t>(idx[i]), 3);
            bgr[j] = e3;
          }
        }
        AccDispatch(a, bgr, count, 3 * static_cast<std::size_t>(n), w, y0 == rs.first);
      }
    }

    std::uint8_t* out = out0 + static_cast<std::ptrdiff_t>(Y - ya) * stride;
    // Every column but a last one cut by the picture's edge has the full
    // weight, so one divisor serves the row.
    const std::uint32_t fullD = red.fullTotal * rs.total;
    if constexpr (kNarrow) {
      U32x4 run = {0, 0, 0, 0};
      prefix[0] = run;
      for (int i = 0; i < columns; ++i) {
        run += Column(acc.data() + 3 * static_cast<std::size_t>(i));
        prefix[static_cast<std::size_t>(i) + 1] = run;
      }
      const double fullRcp = 1.0 / fullD;
      const std::uint32_t num = static_cast<std::uint32_t>(s.num);
      for (const Span& cs : red.cols) {
        const std::size_t f = static_cast<std::size_t>(cs.first - red.cx0);
        const std::size_t l = static_cast<std::size_t>(cs.last - red.cx0);
        U32x4 sum;
        if (num == 1) {
          sum = prefix[l + 1] - prefix[f];  // every weight is 1
        } else {
          sum = (prefix[f + 1] - prefix[f]) * cs.wFirst;
          if (l > f) sum += (prefix[l] - prefix[f + 1]) * num + (prefix[l + 1] - prefix[l]) * cs.wLast;
        }
        const std::uint32_t d = cs.total == red.fullTotal ? fullD : cs.total * rs.total;
        const U32x4 q = RoundedQuotients(sum, d, d == fullD ? fullRcp : 1.0 / d);
        Put(out, red.format, q[0], q[1], q[2]);
        out += bpp;
      }
    } else {
      for (const Span& cs : red.cols) {
        const Acc* a = acc.data() + 3 * static_cast<std::size_t>(cs.first - red.cx0);
        std::uint64_t b = std::uint64_t{cs.wFirst} * a[0];
        std::uint64_t g = std::uint64_t{cs.wFirst} * a[1];
        std::uint64_t r = std::uint64_t{cs.wFirst} * a[2];
        if (cs.last > cs.first) {
          std::uint64_t mb = 0, mg = 0, mr = 0;
          for (int x = cs.first + 1; x < cs.last; ++x) {
            a += 3;
            mb += a[0];
            mg += a[1];
            mr += a[2];
          }
          a += 3;
          b += mb * static_cast<std::uint64_t>(s.num) + std::uint64_t{cs.wLast} * a[0];
          g += mg * static_cast<std::uint64_t>(s.num) + std::uint64_t{cs.wLast} * a[1];
          r += mr * static_cast<std::uint64_t>(s.num) + std::uint64_t{cs.wLast} * a[2];
        }
        const std::uint64_t d = std::uint64_t{cs.total} * rs.total;
        Put(out, red.format, RoundedQuotient(b, d), RoundedQuotient(g, d), RoundedQuotient(r, d));
        out += bpp;
      }
    }
  }
}

void Reduce16Plain(const Reduction& red, int ya, int yb, std::uint8_t* out0, std::ptrdiff_t stride) {
  ReduceRowsBody<std::uint16_t>(red, ya, yb, out0, stride);
}
__attribute__((target("avx2"))) void Reduce16Avx2(const Reduction& red, int ya, int yb, std::uint8_t* out0,
                                                  std::ptrdiff_t stride) {
  ReduceRowsBody<std::uint16_t>(red, ya, yb, out0, stride);
}
void Reduce32Plain(const Reduction& red, int ya, int yb, std::uint8_t* out0, std::ptrdiff_t stride) {
  ReduceRowsBody<std::uint32_t>(red, ya, yb, out0, stride);
}

void ReduceRows(const Reduction& red, int ya, int yb, std::uint8_t* out0, std::ptrdiff_t stride) {
  // Sixteen-bit column sums hold every reduction the view makes (denominator
  // <= 256, so a column sum is at most 256 x 255); others take 32 bits.
  if (static_cast<std::int64_t>(red.s.den) * 255 > 0xFFFF) {
    Reduce32Plain(red, ya, yb, out0, stride);
  } else {
    static const bool avx2 = fast::HasAvx2();
    if (avx2)
      Reduce16Avx2(red, ya, yb, out0, stride);
    else
      Reduce16Plain(red, ya, yb, out0, stride);
  }
}

}  // namespace

void RenderView(const PictureView& pic, Scale s, Rect r, const Target& t, int threads) {
  if (pic.rows == nullptr || s.num <= 0 || s.den <= 0 || t.data == nullptr) return;
  const int xa = std::max(r.left, 0);
  const int ya = std::max(r.top, 0);
  const int xb = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(r.left) + r.width, ContentExtent(pic.width, s)));
  const int yb = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(r.top) + r.height, ContentExtent(pic.height, s)));
  if (xa >= xb || ya >= yb) return;
  const int bpp = t.format == PixelFormat::Bgrx32 ? 4 : 3;
  std::uint8_t* out0 = t.data + static_cast<std::ptrdiff_t>(ya - r.top) * t.stride +
                       static_cast<std::ptrdiff_t>(xa - r.left) * bpp;
  if (!s.Reduces()) {
    RenderWhole(pic, s, xa, xb, ya, yb, out0, t.stride, t.format);
    return;
  }

  Reduction red;
  red.pic = &pic;
  red.s = s;
  red.format = t.format;
  red.cols.reserve(static_cast<std::size_t>(xb - xa));
  for (int X = xa; X < xb; ++X) red.cols.push_back(SpanAt(X, s, pic.width));
  red.cx0 = red.cols.front().first;
  red.cx1 = red.cols.back().last;
  red.fullTotal = static_cast<std::uint32_t>(s.den);

  auto run = [&](int y0, int y1) { ReduceRows(red, y0, y1, out0 + static_cast<std::ptrdiff_t>(y0 - ya) * t.stride, t.stride); };
  // Bytes of the picture the rectangle reads; a second core pays from a few
  // megabytes on (starting a thread costs tens of microseconds).
  const std::int64_t bytes = 3LL * (red.cx1 - red.cx0 + 1) * (static_cast<std::int64_t>(yb - ya) * s.den / s.num);
  const bool split = threads != 1 && yb - ya >= 2 && bytes >= (4 << 20) && std::thread::hardware_concurrency() >= 2;
  if (!split) {
    run(ya, yb);
    return;
  }
  const int mid = ya + (yb - ya) / 2;
  std::thread helper([&] { run(mid, yb); });
  run(ya, mid);
  helper.join();
}

}  // namespace tav1::view
