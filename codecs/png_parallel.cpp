#include "codecs/png_parallel.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"
#include "codecs/codec_error.h"
#include "codecs/file_io.h"

namespace tav1 {

namespace {

// The deflate window, 32 KB, or 16 KB for rows longer than that. A 32 KB
// window then reaches at most into the row before, whose likeness the row
// filters have already taken out, and level 9 spends most of its time walking
// match chains into it: on an 8000 x 8000 photograph 16 KB deflated more than
// twice as fast for a file 2 % larger (still 5 % smaller than libpng's single
// stream with the full window).
int WindowBits(std::size_t rowBytes) { return rowBytes > (std::size_t{1} << 14) ? 14 : 15; }

// Raw rows per strip: large enough that the flush and the restart cost
// nothing measurable, small enough for both threads to stay busy to the end.
constexpr std::size_t kStripBytes = 4u << 20;

struct Picture {
  const std::uint8_t* rows = nullptr;  // bottom row of the store
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
  int bpp = 3;            // bytes per pixel in the PNG row
  std::size_t rowBytes = 0;  // 1 filter byte + width * bpp
  int windowBits = 15;
  std::size_t Window() const { return std::size_t{1} << windowBits; }

  // PNG row y (0 = top) unfiltered, channels in PNG order (R, G, B).
  void RawRow(int y, std::uint8_t* out) const {
    const std::uint8_t* in = rows + static_cast<std::size_t>(height - 1 - y) * stride;
    if (bpp == 1) {
      std::memcpy(out, in, static_cast<std::size_t>(width));
      return;
    }
    for (int x = 0; x < width; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
};

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Filters one row (cur, with prev the row above or zeros) into out[0..n].
// RGB: the filter whose output has the smallest sum of |signed byte|.
void FilterRow(const std::uint8_t* cur, const std::uint8_t* prev, int n, int bpp, bool adaptive,
               std::uint8_t* out) {
  if (!adaptive) {
    out[0] = 0;
    std::memcpy(out + 1, cur, static_cast<std::size_t>(n));
    return;
  }
  unsigned long sum[5] = {0, 0, 0, 0, 0};
  auto mag = [](int v) { const int s = static_cast<std::int8_t>(static_cast<std::uint8_t>(v)); return static_cast<unsigned>(s < 0 ? -s : s); };
  for (int i = 0; i < n; ++i) {
    const int x = cur[i];
    const int a = i >= bpp ? cur[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    sum[0] += mag(x);
    sum[1] += mag(x - a);
    sum[2] += mag(x - b);
    sum[3] += mag(x - ((a + b) >> 1));
    sum[4] += mag(x - Paeth(a, b, c));
  }
  int best = 0;
  for (int f = 1; f < 5; ++f)
    if (sum[f] < sum[best]) best = f;
  out[0] = static_cast<std::uint8_t>(best);
  std::uint8_t* o = out + 1;
  for (int i = 0; i < n; ++i) {
    const int x = cur[i];
    const int a = i >= bpp ? cur[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int v = x;
    switch (best) {
      case 1: v = x - a; break;
      case 2: v = x - b; break;
      case 3: v = x - ((a + b) >> 1); break;
      case 4: v = x - Paeth(a, b, c); break;
      default: break;
    }
    o[i] = static_cast<std::uint8_t>(v);
  }
}

// Filtered bytes of rows [y0, y1) appended to out.
void FilterRows(const Picture& p, int y0, int y1, std::vector<std::uint8_t>& out) {
  const int n = p.width * p.bpp;
  std::vector<std::uint8_t> prev(static_cast<std::size_t>(n), 0), cur(static_cast<std::size_t>(n));
  if (y0 > 0) p.RawRow(y0 - 1, prev.data());
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(y1 - y0) * p.rowBytes);
  std::uint8_t* o = out.data() + start;
  for (int y = y0; y < y1; ++y, o += p.rowBytes) {
    p.RawRow(y, cur.data());
    FilterRow(cur.data(), prev.data(), n, p.bpp, p.bpp == 3, o);
    std::swap(prev, cur);
  }
}

using Sink = std::function<void(const std::uint8_t*, std::size_t)>;

struct Strip {
  int y0 = 0, y1 = 0;
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;
  std::size_t rawSize = 0;
  bool failed = false;
};

void DeflateStrip(const Picture& p, Strip& s, bool last) {
  std::vector<std::uint8_t> raw;
  // The window a single stream would have: filtered rows just before the strip.
  const int dictRows = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(s.y0), (p.Window() + p.rowBytes - 1) / p.rowBytes));
  FilterRows(p, s.y0 - dictRows, s.y1, raw);
  const std::size_t dictBytes = std::min(p.Window(), static_cast<std::size_t>(dictRows) * p.rowBytes);
  const std::size_t skip = static_cast<std::size_t>(dictRows) * p.rowBytes;
  const std::uint8_t* data = raw.data() + skip;
  const std::size_t n = raw.size() - skip;
  s.rawSize = n;
  s.adler = adler32(adler32(0L, Z_NULL, 0), data, static_cast<uInt>(n));

  z_stream z{};
  // The default strategy, not libpng's Z_FILTERED for filtered rows: on
  // photographs it gives files about a tenth smaller and deflates faster.
  if (deflateInit2(&z, 9, Z_DEFLATED, -p.windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    s.failed = true;
    return;
  }
  if (dictBytes > 0 &&
      deflateSetDictionary(&z, data - dictBytes, static_cast<uInt>(dictBytes)) != Z_OK) {
    deflateEnd(&z);
    s.failed = true;
    return;
  }
  s.deflated.resize(deflateBound(&z, static_cast<uLong>(n)) + 64);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = s.deflated.data();
  z.avail_out = static_cast<uInt>(s.deflated.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if ((last && rc != Z_STREAM_END) || (!last && rc != Z_OK) || z.avail_in != 0) s.failed = true;
  s.deflated.resize(s.deflated.size() - z.avail_out);
  deflateEnd(&z);
}

void Put32BE(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n) {
  Put32BE(out, static_cast<std::uint32_t>(n));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  if (n > 0) out.insert(out.end(), data, data + n);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + at, static_cast<uInt>(n + 4));
  Put32BE(out, static_cast<std::uint32_t>(crc));
}


// One IDAT chunk per strip: the zlib header goes in front of the first strip's
// data and the Adler-32 behind the last, so the chunks hold one zlib stream.
void EmitPng(const Picture& p, const std::vector<std::uint8_t>& bmp, std::vector<Strip>& strips,
             std::uint32_t adler, const std::vector<PngChunk>& metadata, const Sink& sink) {
  std::vector<std::uint8_t> out;
  static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSig, kSig + 8);
  std::uint8_t ihdr[13];
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(p.width) >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(p.height) >> (24 - 8 * i));
  }
  ihdr[8] = 8;                         // bit depth
  ihdr[9] = p.bpp == 1 ? 3 : 2;        // palette or RGB
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, not interlaced
  Chunk(out, "IHDR", ihdr, 13);
  for (const PngChunk& c : metadata) Chunk(out, c.type, c.data.data(), c.data.size());
  if (p.bpp == 1) {
    std::uint8_t plte[768];
    const std::uint8_t* pal = bmp.data() + bmp::kPaletteOffset;
    for (int i = 0; i < 256; ++i) {
      plte[3 * i] = pal[4 * i + 2];
      plte[3 * i + 1] = pal[4 * i + 1];
      plte[3 * i + 2] = pal[4 * i];
    }
    Chunk(out, "PLTE", plte, sizeof plte);
  }
  sink(out.data(), out.size());
  for (std::size_t i = 0; i < strips.size(); ++i) {
    std::vector<std::uint8_t>& d = strips[i].deflated;
    if (i == 0) {
      // Deflate with the window used, level 9 ("maximum compression"), and
      // the check bits that make the pair a multiple of 31.
      const int cmf = ((p.windowBits - 8) << 4) | 8;
      const int flg = 0xC0 | (31 - (cmf * 256 + 0xC0) % 31) % 31;
      const std::uint8_t head[2] = {static_cast<std::uint8_t>(cmf), static_cast<std::uint8_t>(flg)};
      d.insert(d.begin(), head, head + 2);
    }
    if (i + 1 == strips.size()) Put32BE(d, adler);
    out.clear();
    Chunk(out, "IDAT", d.data(), d.size());
    std::vector<std::uint8_t>().swap(d);
    sink(out.data(), out.size());
  }
  out.clear();
  Chunk(out, "IEND", nullptr, 0);
  sink(out.data(), out.size());
}

template <typename SinkFn>
void Encode(const std::vector<std::uint8_t>& bmp, const PngStripProgress& progress, int threads, int stripRows,
            const PictureMetadata& metadata, SinkFn&& sink) {
  const bmp::HeaderView h = CheckFixedImage(bmp);
  Picture p;
  p.width = h.width;
  p.height = h.height;
  p.bpp = h.bits == 8 ? 1 : 3;
  p.stride = static_cast<std::size_t>(bmp::Stride(h.width, h.bits));
  p.rows = bmp.data() + bmp::RowsOffset(h.bits);
  p.rowBytes = 1 + static_cast<std::size_t>(p.width) * p.bpp;
  p.windowBits = WindowBits(p.rowBytes);
  if (p.rowBytes * static_cast<std::size_t>(p.height) > 0x7fffffffu)
    throw CodecError("PNGに書き込むには大きすぎる画像です");

  const int rowsPerStrip =
      stripRows > 0 ? stripRows : static_cast<int>(std::max<std::size_t>(1, kStripBytes / p.rowBytes));
  std::vector<Strip> strips;
  for (int y = 0; y < p.height; y += rowsPerStrip) {
    Strip s;
    s.y0 = y;
    s.y1 = std::min(p.height, y + rowsPerStrip);
    strips.push_back(std::move(s));
  }
  if (threads <= 0) threads = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
  threads = std::clamp(threads, 1, static_cast<int>(strips.size()));

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  const std::size_t count = strips.size();
  auto work = [&](bool caller) {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      DeflateStrip(p, strips[i], i + 1 == count);
      const std::size_t finished = done.fetch_add(1) + 1;
      if (caller && progress) progress(static_cast<double>(finished) / static_cast<double>(count));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, false);
  work(true);
  for (auto& t : pool) t.join();

  uLong adler = adler32(0L, Z_NULL, 0);
  for (const Strip& s : strips) {
    if (s.failed) throw CodecError("PNGの圧縮に失敗しました");
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.rawSize));
  }
  const std::vector<PngChunk> chunks =
      metadata.empty() ? std::vector<PngChunk>{} : PngMetadataChunks(ForSavedPicture(metadata, p.width, p.height));
  EmitPng(p, bmp, strips, static_cast<std::uint32_t>(adler), chunks, Sink(sink));
}

}  // namespace

std::vector<std::uint8_t> EncodePngParallel(const std::vector<std::uint8_t>& bmp,
                                            const PngStripProgress& progress, int threads, int stripRows,
                                            const PictureMetadata& metadata) {
  std::vector<std::uint8_t> out;
  Encode(bmp, progress, threads, stripRows, metadata, [&](const std::uint8_t* d, std::size_t n) { out.insert(out.end(), d, d + n); });
  return out;
}

void WritePngParallel(const std::string& path, const std::vector<std::uint8_t>& bmp,
                      const PngStripProgress& progress, int threads, const PictureMetadata& metadata,
                      WriteFor purpose) {
  AtomicFileWriter out(path, purpose);
  Encode(bmp, progress, threads, 0, metadata, [&](const std::uint8_t* d, std::size_t n) { out.Write(d, n); });
  out.Commit();
}

}  // namespace tav1
