#include "codecs/jpeg_codec.h"

// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csetjmp>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"

namespace tav1 {
namespace {

// libjpeg reports fatal errors through error_exit, which by default ends the
// process; ours jumps back to the setjmp of the call in progress instead.
struct ErrorMgr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // Warnings that mean pixel data was lost, and the text of the first.
  int damage;
  char firstDamage[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<ErrorMgr*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

void OutputMessage(j_common_ptr c) {
  char buf[JMSG_LENGTH_MAX];
  (*c->err->format_message)(c, buf);
  std::fprintf(stderr, "tav1: libjpeg: %s\n", buf);
}

// A warning whose pixels could not be decoded as stored: the file ends early,
// or its compressed data is corrupt. libjpeg goes on, decoding what it can and
// filling what is missing with grey. Stray bytes met once the picture data has
// begun are what is left of data the decoder could not use (often the only
// sign of garbled data); stray bytes between the header segments before it
// lose nothing.
bool LosesPixels(j_common_ptr c) {
  switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      return true;
    case JWRN_EXTRANEOUS_DATA:
      return c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > 0;
    default:
      return false;
  }
}

void EmitMessage(j_common_ptr c, int level) {
  jpeg_error_mgr* err = c->err;
  if (level >= 0) {
    if (err->trace_level >= level) (*err->output_message)(c);
    return;
  }
  auto* e = reinterpret_cast<ErrorMgr*>(err);
  if (LosesPixels(c) && e->damage++ == 0) (*err->format_message)(c, e->firstDamage);
  // As libjpeg's own: the first warning is printed, the rest only counted.
  if (err->num_warnings == 0 || err->trace_level >= 3) (*err->output_message)(c);
  err->num_warnings++;
}

void InitErrors(ErrorMgr& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = ErrorExit;
  e.pub.output_message = OutputMessage;
  e.pub.emit_message = EmitMessage;
  e.message[0] = '\0';
  e.damage = 0;
  e.firstDamage[0] = '\0';
}

[[noreturn]] void ThrowBroken(const char* detail) {
  throw CodecError("JPEGデータが壊れています", detail);
}

// Every scan of a progressive file walks all the blocks of its components, and
// a scan can be a dozen bytes long, so a small file could keep the decoder busy
// for minutes. Two bounds stop such a file before the scan that crosses them
// is decoded: the number of scans (real encoders stay under 400 even with one
// scan per coefficient, component and refinement bit of a 3-component
// picture), and the blocks all scans visit together: 2^26, 22 times the
// blocks of an 8000 x 8000 colour picture without chroma subsampling (a usual
// progressive file visits each block 4 to 6 times), a few seconds of decoding.
constexpr int kMaxScans = 1000;
constexpr std::uint64_t kMaxBlockVisits = std::uint64_t{1} << 26;

struct ScanBudget {
  jpeg_progress_mgr pub;  // first, so the library's pointer is also ours
  int lastScan = 0;
  std::uint64_t blockVisits = 0;
};

[[noreturn]] void StopDecoding(j_common_ptr c, const char* format, unsigned long long limit) {
  auto* e = reinterpret_cast<ErrorMgr*>(c->err);
  std::snprintf(e->message, sizeof e->message, format, limit);
  std::longjmp(e->jump, 1);
}

// Called at least once between reading a scan's header and decoding its data;
// the scan's geometry (MCUs and blocks per MCU) is set by then.
void LimitScans(j_common_ptr c) {
  if (!c->is_decompressor) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(c);
  auto* budget = reinterpret_cast<ScanBudget*>(c->progress);
  if (d->input_scan_number == budget->lastScan) return;
  budget->lastScan = d->input_scan_number;
  if (d->input_scan_number > kMaxScans) StopDecoding(c, "more than %llu scans", kMaxScans);
  budget->blockVisits += static_cast<std::uint64_t>(d->MCUs_per_row) * d->MCU_rows_in_scan *
                         static_cast<std::uint64_t>(d->blocks_in_MCU);
  if (budget->blockVisits > kMaxBlockVisits)
    StopDecoding(c, "scans would visit more than %llu blocks", kMaxBlockVisits);
}

inline std::uint8_t MulDiv255(unsigned a, unsigned b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

}  // namespace

struct JpegReader::State {
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  ScanBudget progress;
  bool created = false;
  bool cmyk = false;
  bool adobeInverted = false;
  std::vector<JSAMPLE> rowBuf;
};

JpegReader::JpegReader(const std::uint8_t* data, std::size_t size) : s_(std::make_unique<State>()) {
  Start(data, size, nullptr);
}

JpegReader::JpegReader(std::FILE* file) : s_(std::make_unique<State>()) { Start(nullptr, 0, file); }

void JpegReader::Start(const std::uint8_t* data, std::size_t size, std::FILE* file) {
  State& s = *s_;
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  InitErrors(s.err);
  s.cinfo.err = &s.err.pub;
  if (setjmp(s.err.jump)) {
    std::string msg = s.err.message;
    jpeg_destroy_decompress(&s.cinfo);
    s.created = false;
    ThrowBroken(msg.c_str());
  }
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  s.progress = ScanBudget{};
  s.progress.pub.progress_monitor = LimitScans;
  s.cinfo.progress = &s.progress.pub;
  if (file != nullptr) {
    jpeg_stdio_src(&s.cinfo, file);
  } else {
    if (size == 0) ERREXIT(&s.cinfo, JERR_INPUT_EMPTY);
    jpeg_mem_src(&s.cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  }
  jpeg_read_header(&s.cinfo, TRUE);
  if (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK) {
    s.cmyk = true;
    s.adobeInverted = s.cinfo.saw_Adobe_marker;
    s.cinfo.out_color_space = JCS_CMYK;
  } else {
    // Gray is widened to three channels by libjpeg itself.
#ifdef JCS_EXTENSIONS
    s.cinfo.out_color_space = JCS_EXT_BGR;  // the stores' byte order: rows go straight in
#else
    s.cinfo.out_color_space = JCS_RGB;
#endif
  }
}

JpegReader::~JpegReader() {
  if (s_ && s_->created) jpeg_destroy_decompress(&s_->cinfo);
}

int JpegReader::Width() const { return static_cast<int>(s_->cinfo.image_width); }
int JpegReader::DamageWarnings() const { return s_->err.damage; }
std::string JpegReader::FirstDamage() const { return s_->err.firstDamage; }
int JpegReader::Height() const { return static_cast<int>(s_->cinfo.image_height); }

void JpegReader::ReadRows(const std::function<std::uint8_t*(int y)>& rowAt) {
  State& s = *s_;
  if (!s.created) throw CodecError("JPEGデータが壊れています");
  const std::size_t w = s.cinfo.image_width;
  if (setjmp(s.err.jump)) {
    std::string msg = s.err.message;
    jpeg_destroy_decompress(&s.cinfo);
    s.created = false;
    ThrowBroken(msg.c_str());
  }
  jpeg_start_decompress(&s.cinfo);
  if (s.cinfo.output_components != (s.cmyk ? 4 : 3)) ERREXIT(&s.cinfo, JERR_BAD_J_COLORSPACE);
  s.rowBuf.resize(w * static_cast<std::size_t>(s.cinfo.output_components));
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const int y = static_cast<int>(s.cinfo.output_scanline);
    if (!s.cmyk && s.cinfo.out_color_space != JCS_RGB) {
      JSAMPROW direct = rowAt(y);  // blue, green, red already
      jpeg_read_scanlines(&s.cinfo, &direct, 1);
      continue;
    }
    JSAMPROW row = s.rowBuf.data();
    jpeg_read_scanlines(&s.cinfo, &row, 1);
    std::uint8_t* out = rowAt(y);
    const JSAMPLE* in = s.rowBuf.data();
    if (!s.cmyk) {
      for (std::size_t x = 0; x < w; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    } else if (s.adobeInverted) {
      // Adobe writes CMYK inverted: 0 is full ink, so the channel is c * k.
      for (std::size_t x = 0; x < w; ++x, in += 4, out += 3) {
        out[0] = MulDiv255(in[2], in[3]);
        out[1] = MulDiv255(in[1], in[3]);
        out[2] = MulDiv255(in[0], in[3]);
      }
    } else {
      for (std::size_t x = 0; x < w; ++x, in += 4, out += 3) {
        out[0] = MulDiv255(255u - in[2], 255u - in[3]);
        out[1] = MulDiv255(255u - in[1], 255u - in[3]);
        out[2] = MulDiv255(255u - in[0], 255u - in[3]);
      }
    }
  }
  jpeg_finish_decompress(&s.cinfo);
}

std::vector<std::uint8_t> DecodeJpegToStore(const std::uint8_t* data, std::size_t size) {
  JpegReader reader(data, size);
  const int w = reader.Width();
  const int h = reader.Height();
  std::vector<std::uint8_t> store = bmp::MakeImage(w, h, 24);
  if (store.empty()) throw CodecError("JPEGデータが壊れています (画像の幅か高さが0です)");
  const std::size_t stride = static_cast<std::size_t>(bmp::Stride24(w));
  std::uint8_t* base = store.data() + bmp::kRows24Offset;
  reader.ReadRows([&](int y) { return base + static_cast<std::size_t>(h - 1 - y) * stride; });
  return store;
}

namespace {

// The compressed bytes gather in a growing buffer that the writer hands to
// its sink after every call into the library: the sink may throw, which must
// not happen inside libjpeg's frames.
struct GrowingDest {
  jpeg_destination_mgr pub;  // first, so the library's pointer is also ours
  unsigned char* buf = nullptr;
  std::size_t cap = 0;
};

constexpr std::size_t kDestChunk = std::size_t{1} << 18;

void DestInit(j_compress_ptr c) {
  auto* d = reinterpret_cast<GrowingDest*>(c->dest);
  d->pub.next_output_byte = d->buf;
  d->pub.free_in_buffer = d->cap;
}

boolean DestEmpty(j_compress_ptr c) {
  // Called only when the buffer is full: it doubles, keeping what it holds.
  auto* d = reinterpret_cast<GrowingDest*>(c->dest);
  const std::size_t used = d->cap;
  auto* grown = static_cast<unsigned char*>(std::realloc(d->buf, 2 * d->cap));
  if (grown == nullptr) ERREXIT1(c, JERR_OUT_OF_MEMORY, 10);
  d->buf = grown;
  d->cap *= 2;
  d->pub.next_output_byte = d->buf + used;
  d->pub.free_in_buffer = d->cap - used;
  return TRUE;
}

void DestTerm(j_compress_ptr) {}

}  // namespace

struct JpegWriter::State {
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  GrowingDest dest;
  bool created = false;
  bool bgr = false;  // the compressor reads blue, green, red itself
  std::vector<JSAMPLE> swapBuf;
  std::vector<JSAMPROW> rowPtrs;
  std::vector<JpegSegment> segments;
  std::vector<std::uint8_t> icc;
  Sink sink;
  int width = 0;

  ~State() { std::free(dest.buf); }

  [[noreturn]] void Fail() {
    if (created) jpeg_destroy_compress(&cinfo);
    created = false;
    std::fprintf(stderr, "tav1: JPEG encoding failed: %s\n", err.message);
    throw CodecError("JPEGに変換できません");
  }
};

namespace {

// Each step below sets its own jump target; no C++ object with a destructor
// lives in these frames.
bool StartCompress(JpegWriter::State& s, int width, int height, int quality, bool progressive) {
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  InitErrors(s.err);
  s.cinfo.err = &s.err.pub;
  if (setjmp(s.err.jump)) return false;
  jpeg_create_compress(&s.cinfo);
  s.created = true;
  s.cinfo.dest = &s.dest.pub;
  s.cinfo.image_width = static_cast<JDIMENSION>(width);
  s.cinfo.image_height = static_cast<JDIMENSION>(height);
  s.cinfo.input_components = 3;
#ifdef JCS_EXTENSIONS
  // The colour conversion is the same as from RGB, so are the bytes.
  s.cinfo.in_color_space = JCS_EXT_BGR;
  s.bgr = true;
#else
  s.cinfo.in_color_space = JCS_RGB;
#endif
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&s.cinfo);
  jpeg_start_compress(&s.cinfo, TRUE);
  for (const JpegSegment& seg : s.segments)
    jpeg_write_marker(&s.cinfo, seg.marker, seg.payload.data(), static_cast<unsigned>(seg.payload.size()));
  if (!s.icc.empty()) jpeg_write_icc_profile(&s.cinfo, s.icc.data(), static_cast<unsigned>(s.icc.size()));
  return true;
}

bool WriteScanlines(JpegWriter::State& s, JSAMPROW* rows, int count) {
  if (setjmp(s.err.jump)) return false;
  jpeg_write_scanlines(&s.cinfo, rows, static_cast<JDIMENSION>(count));
  return true;
}

bool FinishCompress(JpegWriter::State& s) {
  if (setjmp(s.err.jump)) return false;
  jpeg_finish_compress(&s.cinfo);
  return true;
}

}  // namespace

JpegWriter::JpegWriter(int width, int height, int quality, bool progressive, const PictureMetadata& metadata,
                       Sink sink)
    : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.sink = std::move(sink);
  s.width = width;
  if (!metadata.empty()) {
    const PictureMetadata saved = ForSavedPicture(metadata, width, height);
    s.segments = JpegMetadataSegments(saved);
    s.icc = saved.icc;
  }
  s.dest.buf = static_cast<unsigned char*>(std::malloc(kDestChunk));
  if (s.dest.buf == nullptr) throw std::bad_alloc();
  s.dest.cap = kDestChunk;
  s.dest.pub.init_destination = DestInit;
  s.dest.pub.empty_output_buffer = DestEmpty;
  s.dest.pub.term_destination = DestTerm;
  if (!StartCompress(s, width, height, quality, progressive)) s.Fail();
  Drain();
}

JpegWriter::~JpegWriter() {
  if (s_->created) jpeg_destroy_compress(&s_->cinfo);
}

void JpegWriter::Drain() {
  State& s = *s_;
  const std::size_t used = static_cast<std::size_t>(s.dest.pub.next_output_byte - s.dest.buf);
  s.dest.pub.next_output_byte = s.dest.buf;
  s.dest.pub.free_in_buffer = s.dest.cap;
  if (used > 0) s.sink(s.dest.buf, used);
}

void JpegWriter::WriteRows(const std::uint8_t* first, std::ptrdiff_t step, int count) {
  State& s = *s_;
  if (!s.created) throw CodecError("JPEGに変換できません");
  if (count <= 0) return;
  s.rowPtrs.resize(static_cast<std::size_t>(count));
  const std::size_t w = static_cast<std::size_t>(s.width);
  if (s.bgr) {
    for (int i = 0; i < count; ++i) s.rowPtrs[static_cast<std::size_t>(i)] = const_cast<JSAMPROW>(first + i * step);
  } else {
    s.swapBuf.resize(w * 3 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* src = first + i * step;
      JSAMPLE* dst = s.swapBuf.data() + w * 3 * static_cast<std::size_t>(i);
      for (std::size_t x = 0; x < w; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
      s.rowPtrs[static_cast<std::size_t>(i)] = s.swapBuf.data() + w * 3 * static_cast<std::size_t>(i);
    }
  }
  if (!WriteScanlines(s, s.rowPtrs.data(), count)) s.Fail();
  Drain();
}

void JpegWriter::Finish() {
  State& s = *s_;
  if (!s.created) throw CodecError("JPEGに変換できません");
  if (!FinishCompress(s)) s.Fail();
  jpeg_destroy_compress(&s.cinfo);
  s.created = false;
  Drain();
}

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& bmp, int quality, bool progressive,
                                     const PictureMetadata& metadata) {
  const bmp::HeaderView h = CheckFixedImage(bmp);
  std::vector<std::uint8_t> bytes;
  JpegWriter writer(h.width, h.height, quality, progressive, metadata,
                    [&](const std::uint8_t* d, std::size_t n) { bytes.insert(bytes.end(), d, d + n); });
  const std::size_t w = static_cast<std::size_t>(h.width);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(bmp::Stride(h.width, h.bits));
  const std::uint8_t* top = bmp.data() + bmp::RowsOffset(h.bits) + (h.height - 1) * stride;
  if (h.bits == 8) {
    // Expanded through the palette a band of rows at a time.
    const std::uint8_t* pal = bmp.data() + bmp::kPaletteOffset;
    constexpr int kBand = 16;
    std::vector<std::uint8_t> band(w * 3 * kBand);
    for (int y = 0; y < h.height; y += kBand) {
      const int n = std::min(kBand, h.height - y);
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* src = top - (y + i) * stride;
        std::uint8_t* dst = band.data() + w * 3 * static_cast<std::size_t>(i);
        for (std::size_t x = 0; x < w; ++x, dst += 3) std::memcpy(dst, pal + 4 * src[x], 3);
      }
      writer.WriteRows(band.data(), static_cast<std::ptrdiff_t>(w * 3), n);
    }
  } else {
    constexpr int kBand = 64;
    for (int y = 0; y < h.height; y += kBand) writer.WriteRows(top - y * stride, -stride, std::min(kBand, h.height - y));
  }
  writer.Finish();
  return bytes;
}

}  // namespace tav1
