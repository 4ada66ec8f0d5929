// JPEG through the IJG libjpeg API. Library errors never end the process: they
// become CodecError, and every libjpeg object is released on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec_error.h"
#include "codecs/picture_metadata.h"

namespace tav1 {

// Reads the header when constructed, so the size is known before any pixel
// memory exists; ReadRows then streams the picture out one row at a time.
class JpegReader {
 public:
  // `data` must outlive the reader. Throws CodecError when the header is unreadable.
  JpegReader(const std::uint8_t* data, std::size_t size);
  // Streams from an open file (positioned at its start), so the compressed
  // file is never held in memory; `file` must outlive the reader.
  explicit JpegReader(std::FILE* file);
  ~JpegReader();
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  int Width() const;
  int Height() const;

  // Decodes every row, top row first, into rowAt(y): 3 * Width() bytes in the
  // order blue, green, red. Gray pictures give three equal channels; CMYK and
  // YCCK pictures (Adobe's inverted form included) are converted to RGB. Call
  // once. Throws CodecError when the data is broken beyond decoding; a file
  // that ends early or whose compressed data is corrupt decodes with what is
  // missing filled in grey, which DamageWarnings() then tells.
  void ReadRows(const std::function<std::uint8_t*(int y)>& rowAt);

  // libjpeg's warnings so far that mean pixels were lost (premature end of
  // file, corrupt data), and the text of the first of them ("" when none).
  int DamageWarnings() const;
  std::string FirstDamage() const;

  struct State;

 private:
  void Start(const std::uint8_t* data, std::size_t size, std::FILE* file);
  std::unique_ptr<State> s_;
};

// Encodes a picture row by row, top row first, as EncodeJpeg encodes a store
// (the same settings and metadata, so the same bytes), handing the file's
// bytes to `sink` as they come. Rows are 3 * width bytes blue, green, red.
// Throws CodecError for a library failure; whatever the sink throws passes
// through. Only the compressor's own buffers are held, never the picture.
class JpegWriter {
 public:
  using Sink = std::function<void(const std::uint8_t*, std::size_t)>;
  JpegWriter(int width, int height, int quality, bool progressive, const PictureMetadata& metadata, Sink sink);
  ~JpegWriter();
  JpegWriter(const JpegWriter&) = delete;
  JpegWriter& operator=(const JpegWriter&) = delete;

  // `count` rows, row i at first + i * step (step may be negative).
  void WriteRows(const std::uint8_t* first, std::ptrdiff_t step, int count);
  // After the last row: ends the file and hands over its last bytes.
  void Finish();

  struct State;

 private:
  void Drain();
  std::unique_ptr<State> s_;
};

// Encodes a fixed-layout store of 8 bits (expanded through its palette) or 24
// bits as a three-component JPEG: jpeg_set_defaults, jpeg_set_quality(quality,
// forced baseline tables), jpeg_simple_progression when asked. Metadata, when
// given, follows the JFIF header as ForSavedPicture() makes it for this
// picture's size: APP1 EXIF, APP1 XMP, then the ICC profile in APP2 chunks.
// Empty metadata gives exactly the bytes of a file without it.
std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& bmp, int quality, bool progressive,
                                     const PictureMetadata& metadata = {});

// Decodes a JPEG into a 24-bit fixed-layout store.
std::vector<std::uint8_t> DecodeJpegToStore(const std::uint8_t* data, std::size_t size);
inline std::vector<std::uint8_t> DecodeJpegToStore(const std::vector<std::uint8_t>& bytes) {
  return DecodeJpegToStore(bytes.data(), bytes.size());
}

}  // namespace tav1
