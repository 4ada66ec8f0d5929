#include "codecs/png_parallel.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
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

// The deflate window: always the full 32 KB. A 16 KB window for rows longer
// than that deflated twice as fast on an 8000 x 8000 photograph, but its file
// came out about 2 % larger than libpng's single stream.
constexpr int kWindowBits = 15;
constexpr std::size_t kWindow = std::size_t{1} << kWindowBits;

// Raw rows per strip: large enough that the flush and the restart cost
// nothing measurable, small enough for both threads to stay busy to the end.
constexpr std::size_t kStripBytes = 4u << 20;

// The four predicting filters of one RGB row, each written out whole with
// the sum of its bytes' magnitudes (as signed bytes). Written without
// branches so that the compiler turns each loop into vector code.
struct FilterScratch {
  std::vector<std::uint8_t> sub, up, avg, paeth;
  void Fit(std::size_t n) {
    if (sub.size() < n) {
      sub.resize(n);
      up.resize(n);
      avg.resize(n);
      paeth.resize(n);
    }
  }
};

inline unsigned Magnitude(std::uint8_t v) {
  const int s = static_cast<std::int8_t>(v);
  return static_cast<unsigned>(s < 0 ? -s : s);
}

inline int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int ab = pa <= pb ? a : b;
  const int pab = pa <= pb ? pa : pb;
  return pab <= pc ? ab : c;
}

// Filters one row (cur, with prev the row above or zeros) into out[0..n].
// RGB rows take the filter whose output has the smallest sum of |signed byte|
// (the first of equal ones), as libpng chooses; palette rows stay unfiltered.
void FilterRow(const std::uint8_t* cur, const std::uint8_t* prev, int n, int bpp, bool adaptive,
               std::uint8_t* out, FilterScratch& sc) {
  if (!adaptive) {
    out[0] = 0;
    std::memcpy(out + 1, cur, static_cast<std::size_t>(n));
    return;
  }
  sc.Fit(static_cast<std::size_t>(n));
  std::uint8_t* sub = sc.sub.data();
  std::uint8_t* up = sc.up.data();
  std::uint8_t* avg = sc.avg.data();
  std::uint8_t* pae = sc.paeth.data();
  const int head = std::min(bpp, n);
  // The first pixel has no left neighbour: a and c are 0.
  for (int i = 0; i < head; ++i) {
    const int x = cur[i], b = prev[i];
    sub[i] = static_cast<std::uint8_t>(x);
    up[i] = static_cast<std::uint8_t>(x - b);
    avg[i] = static_cast<std::uint8_t>(x - (b >> 1));
    pae[i] = static_cast<std::uint8_t>(x - PaethPredictor(0, b, 0));
  }
  for (int i = head; i < n; ++i) {
    const int x = cur[i], a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
    sub[i] = static_cast<std::uint8_t>(x - a);
    up[i] = static_cast<std::uint8_t>(x - b);
    avg[i] = static_cast<std::uint8_t>(x - ((a + b) >> 1));
    pae[i] = static_cast<std::uint8_t>(x - PaethPredictor(a, b, c));
  }
  unsigned sum[5] = {0, 0, 0, 0, 0};
  const std::uint8_t* rows[5] = {cur, sub, up, avg, pae};
  for (int f = 0; f < 5; ++f) {
    unsigned t = 0;
    const std::uint8_t* r = rows[f];
    for (int i = 0; i < n; ++i) t += Magnitude(r[i]);
    sum[f] = t;
  }
  int best = 0;
  for (int f = 1; f < 5; ++f)
    if (sum[f] < sum[best]) best = f;
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, rows[best], static_cast<std::size_t>(n));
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

// The filtered bytes of one strip behind the window before it, and what
// deflating them gave.
struct Strip {
  std::vector<std::uint8_t> buf;  // dictionary, then the strip's own filtered rows
  std::size_t dictBytes = 0;
  bool last = false;
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;
  std::size_t rawSize = 0;
  bool failed = false;
  bool done = false;
};

// The ways a strip may be deflated, from the fastest to the slowest. Each
// strip takes the fastest way whose result on a sample of it is no larger
// than libpng's level 9 (kLibpng) on the same sample, give or take
// kTolerance; where none is, the smaller of the two level 9 ways.
// Photographs differ. Where the filters leave mostly grain (photographs with
// sensor noise, pictures made of plasma and noise), Huffman coding of the
// filtered bytes alone, or with runs, gave files 0-10 % smaller than libpng's
// level 9 in a tenth of its time or less: matches found there are far and
// short and cost more bits than the bytes they replace, and they break the
// statistics the Huffman codes are built from. Where rows repeat what came
// before (decoded JPEG photographs, drawings), level 9's long searches won by
// up to half; some small photographs came out 3-5 % smaller without libpng's
// Z_FILTERED.
struct Method {
  int strategy;
  int memLevel;
  int windowBits;
  int good, lazy, nice, chain;  // deflateTune's limits; 0: the strategy needs none
};
constexpr Method kMethods[] = {
    {Z_HUFFMAN_ONLY, 8, 15, 0, 0, 0, 0},
    {Z_RLE, 8, 15, 0, 0, 0, 0},
    // A short search (the larger hash table: fewer false candidates).
    {Z_FILTERED, 9, 15, 4, 4, 16, 16},
    // zlib's level 9 within 16 KB, for rows longer than that: a 32 KB window
    // then reaches at most into the row before, whose likeness the filters
    // have taken out, and level 9 spends most of its time walking match chains
    // into it (twice as fast on the benchmark's 8000 x 8000 noisy picture for a
    // file 2 % larger, still 3 % smaller than libpng's).
    {Z_DEFAULT_STRATEGY, 8, 14, 32, 258, 258, 4096},
    {Z_FILTERED, 8, 15, 32, 258, 258, 4096},          // libpng at level 9
    {Z_DEFAULT_STRATEGY, 8, 15, 32, 258, 258, 4096},  // zlib's own level 9
};
constexpr std::size_t kShortSearch = 2;
constexpr std::size_t kNarrowWindow = 3;  // tried only for rows longer than its window
constexpr std::size_t kLibpng = 4;
constexpr std::size_t kMethodCount = std::size(kMethods);
// How much larger than libpng's level 9 a faster way may come out on the
// sample (the whole strip then stays within a fraction of a percent of it).
constexpr double kTolerance = 0.0015;
// A sample whose short-search form is below this share of its bytes is
// smooth: there the short search, even where it did well on the sample, came
// out up to 1.4 % larger on the whole strip than level 9, so it is not taken.
constexpr double kSmoothShare = 0.35;
// The sample every way is tried on: small beside a 4 MB strip (the three
// level 9 ways cost 5 % of what level 9 on the whole strip would), large
// enough to hold a few rows of a wide picture.
constexpr std::size_t kSampleBytes = std::size_t{64} << 10;

// Deflates data[0, n) behind the dictionary dict[0, dictBytes) as one raw
// stream ended by `flush`.
bool Deflate(const std::uint8_t* dict, std::size_t dictBytes, const std::uint8_t* data, std::size_t n, int flush,
             const Method& m, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -m.windowBits, m.memLevel, m.strategy) != Z_OK) return false;
  bool ok = m.chain == 0 || deflateTune(&z, m.good, m.lazy, m.nice, m.chain) == Z_OK;
  // A smaller window takes only the end of the dictionary.
  const std::size_t window = std::size_t{1} << m.windowBits;
  if (dictBytes > window) {
    dict += dictBytes - window;
    dictBytes = window;
  }
  if (ok && dictBytes > 0) ok = deflateSetDictionary(&z, dict, static_cast<uInt>(dictBytes)) == Z_OK;
  if (ok) {
    out.resize(deflateBound(&z, static_cast<uLong>(n)) + 64);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, flush);
    ok = (flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK) && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
  }
  deflateEnd(&z);
  return ok;
}

void DeflateStrip(Strip& s, std::size_t rowBytes) {
  const std::uint8_t* dict = s.buf.data();
  const std::uint8_t* data = s.buf.data() + s.dictBytes;
  const std::size_t n = s.buf.size() - s.dictBytes;
  const int flush = s.last ? Z_FINISH : Z_SYNC_FLUSH;
  s.rawSize = n;
  s.adler = adler32(adler32(0L, Z_NULL, 0), data, static_cast<uInt>(n));
  // A strip no larger than the sample is deflated whole in every way.
  const bool whole = n <= kSampleBytes;
  const std::size_t sample = whole ? n : kSampleBytes;
  std::vector<std::uint8_t> tried[kMethodCount];
  bool usable[kMethodCount];
  for (std::size_t i = 0; i < kMethodCount; ++i) {
    usable[i] = i != kNarrowWindow || rowBytes > (std::size_t{1} << kMethods[i].windowBits);
    if (!usable[i]) continue;
    if (!Deflate(dict, s.dictBytes, data, sample, whole ? flush : Z_SYNC_FLUSH, kMethods[i], tried[i])) {
      s.failed = true;
      return;
    }
    if (i == kShortSearch) usable[i] = static_cast<double>(tried[i].size()) >= kSmoothShare * static_cast<double>(sample);
  }
  const double bound = (1.0 + kTolerance) * static_cast<double>(tried[kLibpng].size());
  std::size_t best = tried[kLibpng + 1].size() < tried[kLibpng].size() ? kLibpng + 1 : kLibpng;
  for (std::size_t i = 0; i < kLibpng; ++i) {
    if (usable[i] && static_cast<double>(tried[i].size()) <= bound) {
      best = i;
      break;
    }
  }
  if (whole) {
    s.deflated.swap(tried[best]);
  } else if (!Deflate(dict, s.dictBytes, data, n, flush, kMethods[best], s.deflated)) {
    s.failed = true;
    return;
  }
  std::vector<std::uint8_t>().swap(s.buf);
}

}  // namespace

struct PngStripWriter::State {
  int width = 0;
  int height = 0;
  int bpp = 3;               // bytes per pixel in the PNG row
  std::size_t rowBytes = 0;  // 1 filter byte + width * bpp
  int rowsPerStrip = 1;
  int stripCount = 0;
  Sink sink;
  PngStripProgress progress;

  // Filtering, on the calling thread only.
  std::vector<std::uint8_t> prev, cur;  // raw rows in PNG order
  FilterScratch scratch;
  int rowsIn = 0;
  std::unique_ptr<Strip> filling;

  std::mutex m;
  std::condition_variable work;     // a strip was queued, or the writer ends
  std::condition_variable finished;  // a strip was deflated and let out
  std::vector<std::unique_ptr<Strip>> strips;  // [0, queued) handed over, freed once let out
  int queued = 0;
  int nextTake = 0;
  int nextEmit = 0;
  int doneCount = 0;
  bool closing = false;
  std::exception_ptr error;

  std::mutex emitting;  // one thread at a time lets strips out, in order
  uLong adler = 1;

  std::vector<std::thread> helpers;

  void RawRow(const std::uint8_t* in, std::uint8_t* out) const {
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

  // Deflates the next waiting strip, if any, and lets out what is ready.
  // Returns false when none was waiting.
  bool TakeOne(bool caller) {
    Strip* s = nullptr;
    {
      std::lock_guard<std::mutex> lock(m);
      if (error || nextTake >= queued) return false;
      s = strips[static_cast<std::size_t>(nextTake++)].get();
    }
    DeflateStrip(*s, rowBytes);
    int doneNow = 0;
    {
      std::lock_guard<std::mutex> lock(m);
      s->done = true;
      doneNow = ++doneCount;
    }
    EmitReady();
    if (caller && progress) progress(static_cast<double>(doneNow) / static_cast<double>(stripCount));
    return true;
  }

  void EmitReady() {
    std::lock_guard<std::mutex> order(emitting);
    for (;;) {
      Strip* s = nullptr;
      int i = 0;
      {
        std::lock_guard<std::mutex> lock(m);
        if (error || nextEmit >= queued || !strips[static_cast<std::size_t>(nextEmit)]->done) return;
        i = nextEmit;
        s = strips[static_cast<std::size_t>(i)].get();
      }
      try {
        if (s->failed) throw CodecError("PNGの圧縮に失敗しました");
        std::vector<std::uint8_t>& d = s->deflated;
        if (i == 0) {
          // Deflate with a 32 KB window, level 9 ("maximum compression"),
          // and the check bits that make the pair a multiple of 31.
          const int cmf = ((kWindowBits - 8) << 4) | 8;
          const int flg = 0xC0 | (31 - (cmf * 256 + 0xC0) % 31) % 31;
          const std::uint8_t head[2] = {static_cast<std::uint8_t>(cmf), static_cast<std::uint8_t>(flg)};
          d.insert(d.begin(), head, head + 2);
        }
        adler = adler32_combine(adler, s->adler, static_cast<z_off_t>(s->rawSize));
        if (s->last) Put32BE(d, static_cast<std::uint32_t>(adler));
        std::vector<std::uint8_t> chunk;
        chunk.reserve(d.size() + 12);
        Chunk(chunk, "IDAT", d.data(), d.size());
        std::vector<std::uint8_t>().swap(d);
        sink(chunk.data(), chunk.size());
      } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        if (!error) error = std::current_exception();
        work.notify_all();
        finished.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(m);
      strips[static_cast<std::size_t>(i)].reset();
      ++nextEmit;
      finished.notify_all();
    }
  }

  void Helper() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m);
        work.wait(lock, [&] { return closing || error || nextTake < queued; });
        if (error || (nextTake >= queued && closing)) return;
      }
      TakeOne(false);
    }
  }

  void RethrowError() {
    std::lock_guard<std::mutex> lock(m);
    if (error) std::rethrow_exception(error);
  }

  void StopHelpers() noexcept {
    {
      std::lock_guard<std::mutex> lock(m);
      closing = true;
    }
    work.notify_all();
    for (std::thread& t : helpers)
      if (t.joinable()) t.join();
    helpers.clear();
  }

  void StartStrip() {
    auto next = std::make_unique<Strip>();
    if (filling) {
      // The window a single stream would have: the filtered bytes just before.
      const std::vector<std::uint8_t>& before = filling->buf;
      next->dictBytes = std::min(kWindow, before.size());
      next->buf.reserve(next->dictBytes + static_cast<std::size_t>(rowsPerStrip) * rowBytes);
      next->buf.assign(before.end() - static_cast<std::ptrdiff_t>(next->dictBytes), before.end());
    } else {
      next->buf.reserve(static_cast<std::size_t>(rowsPerStrip) * rowBytes);
    }
    QueueFilling();
    filling = std::move(next);
  }

  void QueueFilling() {
    if (!filling) return;
    {
      std::lock_guard<std::mutex> lock(m);
      strips[static_cast<std::size_t>(queued++)] = std::move(filling);
    }
    work.notify_one();
  }

  // Keeps at most a few strips alive: the caller deflates one itself while
  // more wait, or waits for the helpers to let one out.
  void Throttle() {
    const int limit = static_cast<int>(helpers.size()) + 2;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m);
        if (error || queued - nextEmit < limit) return;
      }
      if (TakeOne(true)) continue;
      std::unique_lock<std::mutex> lock(m);
      finished.wait(lock, [&] { return error || queued - nextEmit < limit || nextTake < queued; });
    }
  }
};

PngStripWriter::PngStripWriter(int width, int height, int bits, const std::uint8_t* bmpPalette,
                               const PictureMetadata& metadata, Sink sink, int helpers, int stripRows,
                               PngStripProgress progress)
    : s_(std::make_unique<State>()) {
  State& s = *s_;
  if (width <= 0 || height <= 0 || (bits != 8 && bits != 24) || (bits == 8 && bmpPalette == nullptr))
    throw CodecError("画像データが空か壊れています");
  s.width = width;
  s.height = height;
  s.bpp = bits == 8 ? 1 : 3;
  s.rowBytes = 1 + static_cast<std::size_t>(width) * static_cast<std::size_t>(s.bpp);
  if (s.rowBytes * static_cast<std::size_t>(height) > 0x7fffffffu)
    throw CodecError("PNGに書き込むには大きすぎる画像です");
  s.rowsPerStrip = stripRows > 0 ? std::min(stripRows, height)
                                 : static_cast<int>(std::clamp<std::size_t>(kStripBytes / s.rowBytes, 1, height));
  s.stripCount = (height + s.rowsPerStrip - 1) / s.rowsPerStrip;
  s.strips.resize(static_cast<std::size_t>(s.stripCount));
  s.sink = std::move(sink);
  s.progress = std::move(progress);
  s.prev.assign(s.rowBytes - 1, 0);
  s.cur.resize(s.rowBytes - 1);

  std::vector<std::uint8_t> out;
  static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSig, kSig + 8);
  std::uint8_t ihdr[13];
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  ihdr[8] = 8;                         // bit depth
  ihdr[9] = s.bpp == 1 ? 3 : 2;        // palette or RGB
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, not interlaced
  Chunk(out, "IHDR", ihdr, 13);
  if (!metadata.empty()) {
    for (const PngChunk& c : PngMetadataChunks(ForSavedPicture(metadata, width, height)))
      Chunk(out, c.type, c.data.data(), c.data.size());
  }
  if (s.bpp == 1) {
    std::uint8_t plte[768];
    for (int i = 0; i < 256; ++i) {
      plte[3 * i] = bmpPalette[4 * i + 2];
      plte[3 * i + 1] = bmpPalette[4 * i + 1];
      plte[3 * i + 2] = bmpPalette[4 * i];
    }
    Chunk(out, "PLTE", plte, sizeof plte);
  }
  s.sink(out.data(), out.size());
  s.StartStrip();
  for (int t = 0; t < std::min(helpers, s.stripCount - 1); ++t) s.helpers.emplace_back([&s] { s.Helper(); });
}

PngStripWriter::~PngStripWriter() {
  {
    std::lock_guard<std::mutex> lock(s_->m);
    if (!s_->error) s_->error = std::make_exception_ptr(CodecError("PNG writer abandoned"));
  }
  s_->StopHelpers();
}

void PngStripWriter::WriteRows(const std::uint8_t* first, std::ptrdiff_t step, int count) {
  State& s = *s_;
  s.RethrowError();
  if (count > s.height - s.rowsIn) throw CodecError("PNGに書き込む行が多すぎます");
  const int n = s.width * s.bpp;
  for (int i = 0; i < count; ++i) {
    s.RawRow(first + i * step, s.cur.data());
    std::vector<std::uint8_t>& buf = s.filling->buf;
    const std::size_t at = buf.size();
    buf.resize(at + s.rowBytes);
    FilterRow(s.cur.data(), s.prev.data(), n, s.bpp, s.bpp == 3, buf.data() + at, s.scratch);
    std::swap(s.prev, s.cur);
    ++s.rowsIn;
    if (s.rowsIn == s.height) {
      s.filling->last = true;
      s.QueueFilling();
    } else if (s.rowsIn % s.rowsPerStrip == 0) {
      s.StartStrip();
      s.Throttle();
      s.RethrowError();
    }
  }
}

void PngStripWriter::Finish() {
  State& s = *s_;
  s.RethrowError();
  if (s.rowsIn != s.height) throw CodecError("PNGに書き込む行が足りません");
  while (s.TakeOne(true)) {
  }
  {
    std::unique_lock<std::mutex> lock(s.m);
    s.finished.wait(lock, [&] { return s.error || s.nextEmit == s.stripCount; });
  }
  s.StopHelpers();
  s.RethrowError();
  std::vector<std::uint8_t> out;
  Chunk(out, "IEND", nullptr, 0);
  s.sink(out.data(), out.size());
  std::lock_guard<std::mutex> lock(s.m);
  s.error = std::make_exception_ptr(CodecError("PNG writer finished"));
}

namespace {

template <typename SinkFn>
void EncodeStore(const std::vector<std::uint8_t>& bmp, const PngStripProgress& progress, int threads, int stripRows,
                 const PictureMetadata& metadata, SinkFn&& sink) {
  const bmp::HeaderView h = CheckFixedImage(bmp);
  if (threads <= 0) threads = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
  PngStripWriter writer(h.width, h.height, h.bits, bmp.data() + bmp::kPaletteOffset, metadata,
                        PngStripWriter::Sink(sink), threads - 1, stripRows, progress);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(bmp::Stride(h.width, h.bits));
  const std::uint8_t* top = bmp.data() + bmp::RowsOffset(h.bits) + (h.height - 1) * stride;
  constexpr int kBand = 64;
  for (int y = 0; y < h.height; y += kBand) writer.WriteRows(top - y * stride, -stride, std::min(kBand, h.height - y));
  writer.Finish();
}

}  // namespace

std::vector<std::uint8_t> EncodePngParallel(const std::vector<std::uint8_t>& bmp,
                                            const PngStripProgress& progress, int threads, int stripRows,
                                            const PictureMetadata& metadata) {
  std::vector<std::uint8_t> out;
  EncodeStore(bmp, progress, threads, stripRows, metadata,
              [&](const std::uint8_t* d, std::size_t n) { out.insert(out.end(), d, d + n); });
  return out;
}

void WritePngParallel(const std::string& path, const std::vector<std::uint8_t>& bmp,
                      const PngStripProgress& progress, int threads, const PictureMetadata& metadata,
                      WriteFor purpose) {
  AtomicFileWriter out(path, purpose);
  EncodeStore(bmp, progress, threads, 0, metadata, [&](const std::uint8_t* d, std::size_t n) { out.Write(d, n); });
  out.Commit();
}

}  // namespace tav1
