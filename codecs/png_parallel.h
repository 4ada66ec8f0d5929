// PNG writing with the image data deflated in strips on up to two threads,
// from a whole store or from rows as they are made.
//
// The file has the chunks of WritePng (IHDR, PLTE for 8-bit pictures, IDAT,
// IEND), bit depth 8, not interlaced, and one zlib stream in its IDAT chunks,
// so any PNG reader decodes it to the same pixels. Each strip of rows is an
// independent raw deflate stream primed with the 32 KB of filtered data
// before it (the window a single stream would have had) and ended with a sync
// flush, which byte-aligns it; the strips are joined behind one zlib header
// and the Adler-32 values combined, one IDAT chunk per strip. Each strip is
// deflated the fastest way (Huffman codes alone, runs, a short search, level
// 9 within 16 KB for long rows) that gives no more bytes on a sample of it
// than libpng's level 9, within 0.15 %, else by level 9 with or without
// libpng's Z_FILTERED, whichever gives fewer: files come out no larger than
// libpng's within a fraction of a percent, and on grainy photographs smaller
// and several times faster. RGB rows take the filter with the smallest sum of absolute byte
// values (libpng's own choice); palette rows are not filtered. The bytes
// depend only on the rows and the strip height, never on the threads or on
// how the rows were handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/png_codec.h"

namespace tav1 {

// Called on the calling thread after each strip it has deflated, with the share
// of all strips done so far (0..1); a caller lets window events run there.
using PngStripProgress = std::function<void(double fractionDone)>;

// Encodes a picture handed over row by row, top row first. Rows are in the
// stores' byte order: blue, green, red for 24 bits, palette indices for 8
// bits (with `bmpPalette`, the store's 1024-byte palette). The file's bytes go
// to `sink` in order, from whichever thread finishes the strip that lets them
// out (never two at once). `helpers` threads (0 or more) deflate strips beside
// the caller, which deflates one itself whenever a few strips wait, so memory
// stays at a few strips. Throws CodecError (and whatever the sink throws, on
// the calling thread) from the call that meets it; a writer that threw is done.
class PngStripWriter {
 public:
  using Sink = std::function<void(const std::uint8_t*, std::size_t)>;
  // stripRows <= 0 picks strips of about 4 MB.
  PngStripWriter(int width, int height, int bits, const std::uint8_t* bmpPalette, const PictureMetadata& metadata,
                 Sink sink, int helpers, int stripRows = 0, PngStripProgress progress = {});
  ~PngStripWriter();
  PngStripWriter(const PngStripWriter&) = delete;
  PngStripWriter& operator=(const PngStripWriter&) = delete;

  // `count` rows, row i at first + i * step (step may be negative).
  void WriteRows(const std::uint8_t* first, std::ptrdiff_t step, int count);
  // After the last row: deflates what is left, then writes the end of the file.
  void Finish();

  struct State;

 private:
  std::unique_ptr<State> s_;
};

// The PNG file bytes of a fixed-layout store (8 or 24 bits). threads <= 0
// means one per core (at most two). stripRows <= 0 picks strips of about 4 MB.
// The bytes do not depend on the number of threads. Metadata goes between
// IHDR and PLTE as WritePng puts it. Throws CodecError for an invalid store.
std::vector<std::uint8_t> EncodePngParallel(const std::vector<std::uint8_t>& bmp,
                                            const PngStripProgress& progress = {}, int threads = 0,
                                            int stripRows = 0, const PictureMetadata& metadata = {});

// Encodes as above and writes the file atomically (as WritePng does).
void WritePngParallel(const std::string& path, const std::vector<std::uint8_t>& bmp,
                      const PngStripProgress& progress = {}, int threads = 0,
                      const PictureMetadata& metadata = {}, WriteFor purpose = WriteFor::kUserFile);

}  // namespace tav1
