/*
 * Converts between the program's bottom-up BMP stores and Qt images, and turns a clipboard offer
 * into a 24-bit store. ImageFromStore checks the header against the store's length before reading
 * any pixel, and both directions flip rows and swap blue with red. ClipboardStore tries each
 * source in turn: PNG bytes, then any other image MIME format, then the offer's image object. The
 * first that yields a store wins. Each source reads the picture's size before decoding it, and an
 * oversized one comes back as headers alone.
 */
#include "ui/picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include <cstring>

#include "codecs/bmp_layout.h"
#include "codecs/codec_error.h"
#include "codecs/png_codec.h"

namespace tav1 {

QImage ImageFromStore(const Store& bmp) {
  bmp::HeaderView h;
  if (!bmp::ReadHeader(bmp.data(), bmp.size(), h)) return {};
  if ((h.bits != 8 && h.bits != 24) || h.width <= 0 || h.height <= 0) return {};
  const std::uint64_t need = bmp::ImageBytes(h.width, h.height, h.bits);
  // A zero or too-large byte need rejects the store, so no pixel read below can run past its end.
  if (need == 0 || need > bmp.size()) return {};
  const auto stride = static_cast<std::size_t>(bmp::Stride(h.width, h.bits));
  const std::size_t rows = bmp::RowsOffset(h.bits);
  const int w = h.width;
  const int hgt = h.height;
  if (h.bits == 8) {
    QImage img(w, hgt, QImage::Format_Indexed8);
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
      // Each palette entry is four bytes with blue first, so e[2] is red.
      const std::uint8_t* e = bmp.data() + bmp::kPaletteOffset + 4 * i;
      table[i] = qRgb(e[2], e[1], e[0]);
    }
    img.setColorTable(table);
    for (int y = 0; y < hgt; ++y) {
      // Row 0 of the picture is the last stored row.
      const std::uint8_t* src = bmp.data() + rows + static_cast<std::size_t>(hgt - 1 - y) * stride;
      // Only w bytes are copied per row, leaving out the stride's padding.
      std::memcpy(img.scanLine(y), src, static_cast<std::size_t>(w));
    }
    return img;
  }
  QImage img(w, hgt, QImage::Format_RGB888);
  for (int y = 0; y < hgt; ++y) {
    const std::uint8_t* src = bmp.data() + rows + static_cast<std::size_t>(hgt - 1 - y) * stride;
    std::uint8_t* dst = img.scanLine(y);
    for (int x = 0; x < w; ++x) {
      // Stored pixels are blue, green, red; RGB888 wants red first, so bytes 0 and 2 swap.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return img;
}

Store Store24FromImage(const QImage& image) {
  if (image.isNull()) return {};
  // Converting first lets indexed, alpha and any other format share this one copy loop.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  const int w = rgb.width();
  const int h = rgb.height();
  Store out = bmp::MakeImage(w, h, 24);
  // When MakeImage gives nothing, the empty store is passed on as the failure.
  if (out.empty()) return out;
  const auto stride = static_cast<std::size_t>(bmp::Stride24(w));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* dst = out.data() + bmp::kRows24Offset + static_cast<std::size_t>(h - 1 - y) * stride;
    const std::uint8_t* src = rgb.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return out;
}

namespace {

// The headers of a picture too large to take: enough for its size to be read.
Store HeadersOnly(int width, int height) {
  // Only the file and info headers are allocated; the header's geometry still gives the full width
  // and height.
  Store s(bmp::kFileHeaderSize + bmp::kInfoHeaderSize);
  bmp::WriteHeaders(s.data(), width, height, 24);
  return s;
}

bool TooLarge(qint64 width, qint64 height, int maxSide) { return width > maxSide || height > maxSide; }

// Width and height from a PNG's IHDR chunk, which every PNG begins with.
bool PngSize(const QByteArray& png, qint64& width, qint64& height) {
  static const unsigned char kStart[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (png.size() < 24 || std::memcmp(png.constData(), kStart, sizeof kStart) != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(png.constData()) + 16;
  // The first byte is widened to qint64 before its 24-bit shift, so a width of 0x80000000 stays
  // positive; bytes 00 00 01 00 give 256.
  width = (qint64{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  height = (qint64{p[4]} << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
  return true;
}

std::optional<Store> FromPng(const QByteArray& png, int maxSide) {
  qint64 w = 0;
  qint64 h = 0;
  if (!PngSize(png, w, h)) return std::nullopt;
  // The size check comes before decoding, so a huge PNG is never unpacked.
  if (TooLarge(w, h, maxSide)) return HeadersOnly(static_cast<int>(w), static_cast<int>(h));
  try {
    Store s = DecodePngToStore(reinterpret_cast<const std::uint8_t*>(png.constData()),
                               static_cast<std::size_t>(png.size()));
    return s;
  } catch (const CodecError&) {
    return std::nullopt;  // let another format of the offer serve
  }
}

std::optional<Store> FromImageData(const QByteArray& bytes, int maxSide) {
  // QBuffer needs a modifiable array, hence the local copy.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // size() reads only the header, so a refused picture is never decoded.
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  if (TooLarge(size.width(), size.height(), maxSide)) return HeadersOnly(size.width(), size.height());
  // The size is known to be within bounds: the toolkit's own limit only
  // stands in the way of large pictures here.
  const int limit = QImageReader::allocationLimit();
  // The limit is global to the toolkit, so it is switched off only around this one read and then
  // put back.
  QImageReader::setAllocationLimit(0);
  const QImage image = reader.read();
  QImageReader::setAllocationLimit(limit);
  if (image.isNull()) return std::nullopt;
  return Store24FromImage(image);
}

}  // namespace

std::optional<Store> ClipboardStore(const QMimeData* data, int maxSide) {
  if (data == nullptr) return std::nullopt;
  const QStringList formats = data->formats();
  if (formats.contains(QStringLiteral("image/png"))) {
    // PNG is tried first; a failed decode falls through to the other formats.
    if (std::optional<Store> s = FromPng(data->data(QStringLiteral("image/png")), maxSide)) return s;
  }
  for (const QString& format : formats) {
    // PNG was already tried above, and non-image formats are not pictures.
    if (!format.startsWith(QStringLiteral("image/")) || format == QStringLiteral("image/png")) continue;
    if (std::optional<Store> s = FromImageData(data->data(format), maxSide)) return s;
  }
  // A picture this program put there itself is held as an image, not as bytes.
  if (!data->hasImage()) return std::nullopt;
  const QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) return std::nullopt;
  // The image is already decoded, but an oversized one still gives headers only, like the byte
  // paths.
  if (TooLarge(image.width(), image.height(), maxSide)) return HeadersOnly(image.width(), image.height());
  return Store24FromImage(image);
}

}  // namespace tav1
