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

void DeflateStrip(Strip& s) {
  const std::uint8_t* data = s.buf.data() + s.dictBytes;
  const std::size_t n = s.buf.size() - s.dictBytes;
  s.rawSize = n;
  s.adler = adler32(adler32(0L, Z_NULL, 0), data, static_cast<uInt>(n));
  z_stream z{};
  // The default strategy, not libpng's Z_FILTERED for filtered rows: on
  // photographs it gives files about a tenth smaller and deflates faster.
  if (deflateInit2(&z, 9, Z_DEFLATED, -kWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    s.failed = true;
    return;
  }
  if (s.dictBytes > 0 && deflateSetDictionary(&z, s.buf.data(), static_cast<uInt>(s.dictBytes)) != Z_OK) {
    deflateEnd(&z);
    s.failed = true;
    return;
  }
  s.deflated.resize(deflateBound(&z, static_cast<uLong>(n)) + 64);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = s.deflated.data();
  z.avail_out = static_cast<uInt>(s.deflated.size());
  const int rc = deflate(&z, s.last ? Z_FINISH : Z_SYNC_FLUSH);
  if ((s.last && rc != Z_STREAM_END) || (!s.last && rc != Z_OK) || z.avail_in != 0) s.failed = true;
  s.deflated.resize(s.deflated.size() - z.avail_out);
  deflateEnd(&z);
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
    DeflateStrip(*s);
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
    FilterRow(s.cur.data(), s.prev.data(), n, s.bpp, s.bpp == 3, buf.data() + at);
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
