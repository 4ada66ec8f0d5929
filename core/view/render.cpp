#include "core/view/render.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <type_traits>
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

// acc[i] (=|+=) w * row[i]. Sixteen-bit sums hold every reduction the view
// makes (denominator <= 256, so a column sum is at most 256 x 255).
template <bool kFirst, bool kUnit, class Acc>
inline __attribute__((always_inline)) void AccBody(Acc* acc, const std::uint8_t* row, std::size_t n, unsigned w) {
  const Acc wa = static_cast<Acc>(w);
  for (std::size_t i = 0; i < n; ++i) {
    const Acc v = kUnit ? static_cast<Acc>(row[i]) : static_cast<Acc>(wa * row[i]);
    acc[i] = kFirst ? v : static_cast<Acc>(acc[i] + v);
  }
}

template <class Acc>
inline __attribute__((always_inline)) void AccDispatch(Acc* acc, const std::uint8_t* row, std::size_t n, unsigned w,
                                                       bool first) {
  if (first) {
    if (w == 1)
      AccBody<true, true>(acc, row, n, w);
    else
      AccBody<true, false>(acc, row, n, w);
  } else {
    if (w == 1)
      AccBody<false, true>(acc, row, n, w);
    else
      AccBody<false, false>(acc, row, n, w);
  }
}

void Acc16Plain(std::uint16_t* acc, const std::uint8_t* row, std::size_t n, unsigned w, bool first) {
  AccDispatch(acc, row, n, w, first);
}
__attribute__((target("avx2"))) void Acc16Avx2(std::uint16_t* acc, const std::uint8_t* row, std::size_t n,
                                               unsigned w, bool first) {
  AccDispatch(acc, row, n, w, first);
}
void Acc32Plain(std::uint32_t* acc, const std::uint8_t* row, std::size_t n, unsigned w, bool first) {
  AccDispatch(acc, row, n, w, first);
}

inline void Accumulate(std::uint16_t* acc, const std::uint8_t* row, std::size_t n, unsigned w, bool first) {
  static const bool avx2 = fast::HasAvx2();
  if (avx2)
    Acc16Avx2(acc, row, n, w, first);
  else
    Acc16Plain(acc, row, n, w, first);
}
inline void Accumulate(std::uint32_t* acc, const std::uint8_t* row, std::size_t n, unsigned w, bool first) {
  Acc32Plain(acc, row, n, w, first);
}

// Pixels of a row accumulated together, so that the sums of a chunk stay in
// the first-level cache while every picture row under the view row adds to it.
constexpr int kChunkPixels = 2048;

struct Reduction {
  const PictureView* pic = nullptr;
  Scale s;
  std::vector<Span> cols;  // one per view column xa .. xb - 1
  int cx0 = 0;             // first and last picture column read
  int cx1 = 0;
  int xa = 0;
  std::uint32_t fullTotal = 0;  // weight of a column wholly inside the picture: den
  PixelFormat format = PixelFormat::Bgrx32;
};

// Rounded quotient (n + d / 2) / d. A sum of a reduction that fits 16-bit
// column sums is below 2^25 (at most 256 x 256 x 255 plus half the divisor),
// so it takes a multiplication by a rounded-up reciprocal instead of a
// division: with s = 25 + ceil(log2 d) and m = ceil(2^s / d), floor(n m / 2^s)
// is floor(n / d) for every n below 2^25, and n m stays below 2^51.
struct Divider {
  explicit Divider(std::uint64_t d) : d_(d) {
    if (d_ < (1u << 17)) {
      int l = 0;
      while ((std::uint64_t{1} << l) < d_) ++l;
      shift_ = 25 + l;
      m_ = ((std::uint64_t{1} << shift_) + d_ - 1) / d_;
    }
  }
  unsigned operator()(std::uint64_t n) const {
    n += d_ / 2;
    if (m_ != 0 && n < (std::uint64_t{1} << 25)) return static_cast<unsigned>((n * m_) >> shift_);
    return static_cast<unsigned>(n / d_);
  }

 private:
  std::uint64_t d_;
  std::uint64_t m_ = 0;
  int shift_ = 0;
};

template <class Acc>
void ReduceRows(const Reduction& red, int ya, int yb, int yFirst, std::uint8_t* out0, std::ptrdiff_t stride) {
  // Row sums of 16-bit column sums (a few dozen at most) fit 32 bits.
  using Sum = std::conditional_t<sizeof(Acc) == 2, std::uint32_t, std::uint64_t>;
  const PictureView& pic = *red.pic;
  const Scale s = red.s;
  const int columns = red.cx1 - red.cx0 + 1;
  std::vector<Acc> acc(3 * static_cast<std::size_t>(columns));
  std::vector<std::uint8_t> expanded(pic.bits == 8 ? 3 * static_cast<std::size_t>(kChunkPixels) : 0);
  const int bpp = red.format == PixelFormat::Bgrx32 ? 4 : 3;
  for (int Y = ya; Y < yb; ++Y) {
    const Span rs = SpanAt(Y, s, pic.height);
    for (int p0 = 0; p0 < columns; p0 += kChunkPixels) {
      const int n = std::min(kChunkPixels, columns - p0);
      Acc* a = acc.data() + 3 * static_cast<std::size_t>(p0);
      for (int y = rs.first; y <= rs.last; ++y) {
        const std::uint8_t* row = pic.Row(y);
        const std::uint8_t* bgr;
        if (pic.bits == 24) {
          bgr = row + 3 * static_cast<std::ptrdiff_t>(red.cx0 + p0);
        } else {
          const std::uint8_t* idx = row + red.cx0 + p0;
          for (int i = 0; i < n; ++i) {
            const std::uint8_t* e = pic.palette + 4 * static_cast<std::size_t>(idx[i]);
            expanded[3 * static_cast<std::size_t>(i)] = e[0];
            expanded[3 * static_cast<std::size_t>(i) + 1] = e[1];
            expanded[3 * static_cast<std::size_t>(i) + 2] = e[2];
          }
          bgr = expanded.data();
        }
        Accumulate(a, bgr, 3 * static_cast<std::size_t>(n), WeightAt(rs, y, s), y == rs.first);
      }
    }
    std::uint8_t* out = out0 + static_cast<std::ptrdiff_t>(Y - yFirst) * stride;
    // Every column but a last one cut by the picture's edge has the full
    // weight, so one divisor serves the whole row.
    const std::uint64_t fullD = std::uint64_t{red.fullTotal} * rs.total;
    const Divider fullDiv(fullD);
    for (const Span& cs : red.cols) {
      const Acc* a = acc.data() + 3 * static_cast<std::size_t>(cs.first - red.cx0);
      Sum b = static_cast<Sum>(cs.wFirst * a[0]);
      Sum g = static_cast<Sum>(cs.wFirst * a[1]);
      Sum r = static_cast<Sum>(cs.wFirst * a[2]);
      if (cs.last > cs.first) {
        Sum mb = 0, mg = 0, mr = 0;
        for (int x = cs.first + 1; x < cs.last; ++x) {
          a += 3;
          mb += a[0];
          mg += a[1];
          mr += a[2];
        }
        a += 3;
        b += mb * static_cast<Sum>(s.num) + static_cast<Sum>(cs.wLast) * a[0];
        g += mg * static_cast<Sum>(s.num) + static_cast<Sum>(cs.wLast) * a[1];
        r += mr * static_cast<Sum>(s.num) + static_cast<Sum>(cs.wLast) * a[2];
      }
      if (cs.total == red.fullTotal) {
        Put(out, red.format, fullDiv(b), fullDiv(g), fullDiv(r));
      } else {
        const Divider div(std::uint64_t{cs.total} * rs.total);
        Put(out, red.format, div(b), div(g), div(r));
      }
      out += bpp;
    }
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
  red.xa = xa;
  red.format = t.format;
  red.cols.reserve(static_cast<std::size_t>(xb - xa));
  for (int X = xa; X < xb; ++X) red.cols.push_back(SpanAt(X, s, pic.width));
  red.cx0 = red.cols.front().first;
  red.cx1 = red.cols.back().last;
  red.fullTotal = static_cast<std::uint32_t>(s.den);

  const bool narrow = static_cast<std::int64_t>(s.den) * 255 <= 0xFFFF;
  auto run = [&](int y0, int y1) {
    std::uint8_t* out = out0 + static_cast<std::ptrdiff_t>(y0 - ya) * t.stride;
    if (narrow)
      ReduceRows<std::uint16_t>(red, y0, y1, y0, out, t.stride);
    else
      ReduceRows<std::uint32_t>(red, y0, y1, y0, out, t.stride);
  };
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
