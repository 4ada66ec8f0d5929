#include "batch/stream.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"
#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"
#include "codecs/picture_metadata.h"
#include "codecs/png_parallel.h"
#include "core/image/working_image.h"
#include "core/tone/row_pass.h"

namespace tav1::batch {

namespace {

// About 1 MB of rows per band, and a few bands between the decoder and the
// encoder: enough that neither waits for the other over the uneven cost of
// single rows, far from a picture's size.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
constexpr int kBandsInFlight = 4;

// Rows y0 .. y0 + rows - 1 of the picture (0 = top), row i at first + i * step.
struct Band {
  std::vector<std::uint8_t> buf;  // empty when the rows lie in a whole store
  const std::uint8_t* first = nullptr;
  std::ptrdiff_t step = 0;
  int y0 = 0;
  int rows = 0;
};

// The output format's encoder, fed bands top to bottom.
class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual void Put(const Band& band) = 0;
  virtual void Finish() = 0;
  // Rows laid bottom-up in memory (a BMP file's order) let a band be written
  // with one call.
  virtual bool WantsBottomUp() const { return false; }
  // Whether the encoding gains from a thread of its own beside the decoding
  // (the PNG writer brings its own helpers instead).
  virtual bool OwnThread() const { return true; }
};

class JpegEncoder : public Encoder {
 public:
  JpegEncoder(AtomicFileWriter& out, int w, int h, const OutputSettings& settings, const PictureMetadata& md)
      : writer_(w, h, settings.quality, settings.progressive, md,
                [&out](const std::uint8_t* d, std::size_t n) { out.Write(d, n); }) {}
  void Put(const Band& b) override { writer_.WriteRows(b.first, b.step, b.rows); }
  void Finish() override { writer_.Finish(); }

 private:
  JpegWriter writer_;
};

class PngEncoder : public Encoder {
 public:
  PngEncoder(AtomicFileWriter& out, int w, int h, unsigned threads, const PictureMetadata& md)
      : writer_(w, h, 24, nullptr, md, [&out](const std::uint8_t* d, std::size_t n) { out.Write(d, n); },
                static_cast<int>(threads) - 1) {}
  void Put(const Band& b) override { writer_.WriteRows(b.first, b.step, b.rows); }
  void Finish() override { writer_.Finish(); }
  bool OwnThread() const override { return false; }

 private:
  PngStripWriter writer_;
};

// The fixed layout is the file: headers first, then each band's rows at their
// final offsets, bottom row first.
class BmpEncoder : public Encoder {
 public:
  BmpEncoder(AtomicFileWriter& out, int w, int h) : out_(out), h_(h), stride_(bmp::Stride24(w)) {
    std::uint8_t header[bmp::kFileHeaderSize + bmp::kInfoHeaderSize];
    bmp::WriteHeaders(header, w, h, 24);
    out_.WriteAt(0, header, sizeof header);
  }
  void Put(const Band& b) override {
    const std::uint8_t* lowest = b.first + (b.rows - 1) * b.step;  // the band's bottom row
    const std::uint64_t offset =
        bmp::kRows24Offset + static_cast<std::uint64_t>(h_ - b.y0 - b.rows) * static_cast<std::uint64_t>(stride_);
    out_.WriteAt(offset, lowest, static_cast<std::size_t>(b.rows) * static_cast<std::size_t>(stride_));
  }
  void Finish() override {}
  bool WantsBottomUp() const override { return true; }

 private:
  AtomicFileWriter& out_;
  int h_;
  std::int64_t stride_;
};

// Stops the decoding thread when the encoding thread has failed.
struct EncoderFailed {};

// Bands handed from the decoding thread to the encoding thread, with a fixed
// number of them in circulation. Without a second thread each band is
// encoded as soon as it is passed.
class Pipe {
 public:
  Pipe(Encoder& encoder, bool ownThread) : encoder_(encoder), threaded_(ownThread) {
    for (int i = 0; i < (threaded_ ? kBandsInFlight : 1); ++i) free_.push_back(std::make_unique<Band>());
    if (threaded_) consumer_ = std::thread([this] { Consume(); });
  }
  ~Pipe() { Close(); }

  std::unique_ptr<Band> TakeFree() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return error_ || !free_.empty(); });
    if (error_) throw EncoderFailed{};
    std::unique_ptr<Band> b = std::move(free_.back());
    free_.pop_back();
    return b;
  }

  void Push(std::unique_ptr<Band> b) {
    if (!threaded_) {
      encoder_.Put(*b);
      free_.push_back(std::move(b));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      full_.push_back(std::move(b));
    }
    cv_.notify_all();
  }

  // After the last band: waits until every band is encoded. Rethrows the
  // encoding thread's failure.
  void Close() {
    if (consumer_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(m_);
        closing_ = true;
      }
      cv_.notify_all();
      consumer_.join();
    }
  }
  void RethrowError() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void Consume() {
    for (;;) {
      std::unique_ptr<Band> b;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return closing_ || !full_.empty(); });
        if (full_.empty()) return;
        b = std::move(full_.front());
        full_.pop_front();
      }
      try {
        encoder_.Put(*b);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m_);
        error_ = std::current_exception();
        full_.clear();
        cv_.notify_all();
        return;
      }
      {
        std::lock_guard<std::mutex> lock(m_);
        free_.push_back(std::move(b));
      }
      cv_.notify_all();
    }
  }

  Encoder& encoder_;
  bool threaded_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Band>> free_;
  std::deque<std::unique_ptr<Band>> full_;
  bool closing_ = false;
  std::exception_ptr error_;
  std::thread consumer_;
};

int BandRows(std::size_t stride) {
  // Whole groups of 16 rows: a JPEG decoder hands out rows by MCU rows.
  const std::size_t rows = std::max<std::size_t>(16, kBandBytes / stride);
  return static_cast<int>(rows - rows % 16);
}

// Decodes with a JpegReader or PngReader straight into bands; each band is
// passed and handed on once the decoder has moved past it.
template <class Reader>
void StreamDecoded(Reader& reader, int w, int h, const RowPass24& pass, Pipe& pipe, bool bottomUp) {
  const std::size_t stride = static_cast<std::size_t>(bmp::Stride24(w));
  const int bandRows = BandRows(stride);
  std::unique_ptr<Band> cur;
  auto handOn = [&] {
    pass.Run(const_cast<std::uint8_t*>(cur->first), cur->step, cur->rows, w);
    pipe.Push(std::move(cur));
  };
  reader.ReadRows([&](int y) -> std::uint8_t* {
    if (cur && y >= cur->y0 + cur->rows) handOn();
    if (!cur) {
      cur = pipe.TakeFree();
      // Zero-filled once: the padding after each row's pixels stays zero.
      if (cur->buf.size() < stride * static_cast<std::size_t>(bandRows)) cur->buf.assign(stride * bandRows, 0);
      cur->y0 = y;
      cur->rows = std::min(bandRows, h - y);
      const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(stride);
      cur->step = bottomUp ? -s : s;
      cur->first = cur->buf.data() + (bottomUp ? (cur->rows - 1) * s : 0);
    }
    return const_cast<std::uint8_t*>(cur->first) + (y - cur->y0) * cur->step;
  });
  if (cur) handOn();
}

// A whole 24-bit store passed in place band by band, top to bottom.
void StreamStore(std::vector<std::uint8_t>& store, int w, int h, const RowPass24& pass, Pipe& pipe) {
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(bmp::Stride24(w));
  std::uint8_t* top = store.data() + bmp::kRows24Offset + (h - 1) * stride;
  const int bandRows = BandRows(static_cast<std::size_t>(stride));
  for (int y = 0; y < h; y += bandRows) {
    std::unique_ptr<Band> b = pipe.TakeFree();
    b->y0 = y;
    b->rows = std::min(bandRows, h - y);
    b->first = top - y * stride;
    b->step = -stride;
    pass.Run(top - y * stride, -stride, b->rows, w);
    pipe.Push(std::move(b));
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenStream(const std::string& path) {
  ReadableFile file(path);
  return FilePtr(file.ReleaseToStream());
}

bool SizeTheOpenTakes(int w, int h) { return w > 0 && h > 0 && w <= MaxSizeOfImage && h <= MaxSizeOfImage; }

// A BMP output carries no metadata.
std::unique_ptr<Encoder> MakeEncoder(PictureFormat format, AtomicFileWriter& out, int w, int h,
                                     const OutputSettings& settings, unsigned threads, const PictureMetadata& md) {
  switch (format) {
    case PictureFormat::kJpeg: return std::make_unique<JpegEncoder>(out, w, h, settings, md);
    case PictureFormat::kPng: return std::make_unique<PngEncoder>(out, w, h, threads, md);
    case PictureFormat::kBmp: return std::make_unique<BmpEncoder>(out, w, h);
    case PictureFormat::kUnknown: break;
  }
  return nullptr;
}

// What the stream found besides its output.
struct Streamed {
  bool taken = false;   // false: the picture is not one the stream takes
  std::string damage;   // a JPEG's first damage warning
};

// The metadata of a JPEG or PNG file as the open keeps it for a picture that
// is stored upright, read beside the decoder through the same descriptor;
// nothing when the picture must be turned first (only the whole picture can
// be).
std::optional<PictureMetadata> UprightMetadata(std::FILE* file) {
  PictureMetadata md = ReadPictureMetadataFd(::fileno(file));
  if (Orientation(md) != 1) return std::nullopt;
  MarkUpright(md);
  return md;
}

template <class Reader>
Streamed StreamReader(Reader& reader, const PlannedPicture& pic, const OutputSettings& settings,
                      const RowPass24& pass, AtomicFileWriter& out, unsigned threads, const PictureMetadata& md) {
  const int w = reader.Width();
  const int h = reader.Height();
  if (!SizeTheOpenTakes(w, h)) return {};
  std::unique_ptr<Encoder> encoder = MakeEncoder(pic.outFormat, out, w, h, settings, threads, md);
  Pipe pipe(*encoder, threads > 1 && encoder->OwnThread());
  try {
    StreamDecoded(reader, w, h, pass, pipe, encoder->WantsBottomUp());
  } catch (const EncoderFailed&) {
  }
  pipe.Close();
  pipe.RethrowError();
  Streamed s;
  s.taken = true;
  if constexpr (std::is_same_v<Reader, JpegReader>) {
    if (reader.DamageWarnings() > 0) {
      s.damage = reader.FirstDamage();
      return s;  // nothing more is written
    }
  }
  encoder->Finish();
  return s;
}

Streamed StreamJob(const PlannedPicture& pic, const OutputSettings& settings, const RowPass24& pass,
                   AtomicFileWriter& out, unsigned threads) {
  switch (pic.inFormat) {
    case PictureFormat::kJpeg: {
      FilePtr f = OpenStream(pic.input);
      if (!f) return {};
      const std::optional<PictureMetadata> md = UprightMetadata(f.get());
      if (!md) return {};
      JpegReader reader(f.get());
      return StreamReader(reader, pic, settings, pass, out, threads, *md);
    }
    case PictureFormat::kPng: {
      FilePtr f = OpenStream(pic.input);
      if (!f) return {};
      // Interlaced rows come once per pass: only the whole picture has them all.
      unsigned char method = 1;
      if (::pread(::fileno(f.get()), &method, 1, 28) != 1 || method != 0) return {};
      const std::optional<PictureMetadata> md = UprightMetadata(f.get());
      if (!md) return {};
      PngReader reader(f.get());
      return StreamReader(reader, pic, settings, pass, out, threads, *md);
    }
    case PictureFormat::kBmp: {
      // The file is the store: read whole (as the open does), passed in place.
      BmpReadResult r = ReadBmp(ReadFileBytes(pic.input), MaxSizeOfImage);
      if (r.refusal != BmpRefusal::None || r.bits != 24) return {};
      const int w = static_cast<int>(r.width);
      const int h = static_cast<int>(r.height);
      std::unique_ptr<Encoder> encoder = MakeEncoder(pic.outFormat, out, w, h, settings, threads, {});
      Pipe pipe(*encoder, threads > 1 && encoder->OwnThread());
      try {
        StreamStore(r.image, w, h, pass, pipe);
      } catch (const EncoderFailed&) {
      }
      pipe.Close();
      pipe.RethrowError();
      encoder->Finish();
      Streamed s;
      s.taken = true;
      return s;
    }
    case PictureFormat::kUnknown: break;
  }
  return {};
}

}  // namespace

bool MayStream(const PlannedPicture& picture, const Correction& correction) {
  if (correction.autoLevels) return false;
  const bool in = picture.inFormat == PictureFormat::kJpeg || picture.inFormat == PictureFormat::kPng ||
                  picture.inFormat == PictureFormat::kBmp;
  const bool out = picture.outFormat == PictureFormat::kJpeg || picture.outFormat == PictureFormat::kPng ||
                   picture.outFormat == PictureFormat::kBmp;
  return in && out && picture.problem == PlannedPicture::Problem::kNone;
}

std::optional<JobResult> StreamPictureJob(const PlannedPicture& picture, const Correction& correction,
                                          const ToneTables& tables, const OutputSettings& settings,
                                          WriteFor purpose, unsigned threads) {
  if (!MayStream(picture, correction)) return std::nullopt;
  TonePassRequest request;
  request.biBitFlag = 24;
  request.SoloFlag = correction.solo;
  request.SliderPosition = correction.saturation;
  request.ByKido = correction.kidoRdc;
  request.BySatu = correction.satuRdc;
  try {
    const RowPass24 pass(tables, request);
    AtomicFileWriter out(picture.output, purpose);
    const Streamed s = StreamJob(picture, settings, pass, out, std::max(1u, threads));
    if (!s.taken) return std::nullopt;
    if (!s.damage.empty()) return JobResult{JobOutcome::kFailed, "damaged JPEG data (" + s.damage + "); nothing written"};
    try {
      out.Commit();
    } catch (const FileError& e) {
      // The picture was sound, so the whole-picture path would meet the same.
      if (e.fault == FileFault::kExists && purpose == WriteFor::kNewUserFile) {
        return JobResult{JobOutcome::kSkipped, SkippedText(picture.output)};
      }
      throw;
    }
    return JobResult{JobOutcome::kWritten, ""};
  } catch (...) {
    // Whatever it was, the whole-picture path meets it again and words it.
    return std::nullopt;
  }
}

}  // namespace tav1::batch
