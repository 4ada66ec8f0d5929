// Store <-> QImage conversions: bottom-up rows, row padding and the palette.
#include <gtest/gtest.h>

#include <QMimeData>

#include <chrono>

#include "codecs/bmp_layout.h"
#include "codecs/png_parallel.h"
#include "ui/picture.h"

namespace tav1 {
namespace {

std::uint8_t* Row(Store& s, int bits, int w, int h, int y) {
  return s.data() + bmp::RowsOffset(bits) + static_cast<std::size_t>(h - 1 - y) * bmp::Stride(w, bits);
}

TEST(PictureTest, PaddedRowsReadBottomUpForBothDepths) {
  // Widths 1..5 cover every row padding of both depths.
  for (int w = 1; w <= 5; ++w) {
    const int h = 2;
    Store s24 = bmp::MakeImage(w, h, 24);
    Store s8 = bmp::MakeImage(w, h, 8);
    for (int i = 0; i < 256; ++i) {  // palette entry i: blue i, green 255 - i, red 7
      std::uint8_t* e = s8.data() + 54 + 4 * i;
      e[0] = static_cast<std::uint8_t>(i);
      e[1] = static_cast<std::uint8_t>(255 - i);
      e[2] = 7;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = Row(s24, 24, w, h, y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(x);       // blue
        p[1] = static_cast<std::uint8_t>(y);       // green
        p[2] = static_cast<std::uint8_t>(100 + x); // red
        Row(s8, 8, w, h, y)[x] = static_cast<std::uint8_t>(10 * x + y);
      }
    const QImage i24 = ImageFromStore(s24);
    const QImage i8 = ImageFromStore(s8);
    ASSERT_EQ(i24.size(), QSize(w, h));
    ASSERT_EQ(i8.format(), QImage::Format_Indexed8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        EXPECT_EQ(i24.pixel(x, y), qRgb(100 + x, y, x)) << w << " " << x << "," << y;
        const int idx = 10 * x + y;
        EXPECT_EQ(i8.pixel(x, y), qRgb(7, 255 - idx, idx)) << w << " " << x << "," << y;
      }
    // Back to a 24-bit store: the same bytes as the original, padding included.
    EXPECT_EQ(Store24FromImage(i24), s24) << w;
  }
}

TEST(PictureTest, ShortOrUnsupportedStoresGiveNoPicture) {
  Store cut = bmp::MakeImage(4, 4, 24);
  cut.resize(cut.size() - 1);
  Store fourBit = bmp::MakeImage(4, 4, 24);
  bmp::Put16(fourBit.data() + 28, 4);
  for (const Store& s : {Store{}, cut, fourBit}) EXPECT_TRUE(ImageFromStore(s).isNull());
  EXPECT_TRUE(Store24FromImage(QImage()).empty());
}

// Clipboard offers as other programs make them: picture bytes of a format.
// Every picture up to 8000 on a side is taken, also beyond the toolkit's
// 128 MB allocation limit for images (6000 x 6000 already is: Qt holds it in
// 32 bits a pixel); a larger one is known by the size in its header alone.
TEST(PictureTest, ClipboardPicturesUpTo8000ASideAreTakenLargerOnesOnlyMeasured) {
  const auto corners = [](int w, int h) {
    Store s = bmp::MakeImage(w, h, 24);
    std::uint8_t* top = s.data() + 54 + static_cast<std::size_t>(h - 1) * bmp::Stride24(w);
    top[0] = 11;  // top-left blue
    s[54 + 3 * static_cast<std::size_t>(w - 1) + 2] = 22;  // bottom-right red
    return s;
  };
  const Store big = corners(8000, 8000);
  const std::vector<std::uint8_t> png = EncodePngParallel(big);
  Store bmp6000 = corners(6000, 6000);
  const auto bytes = [](const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
  };
  QByteArray png9000 = bytes(png).left(33);  // signature and IHDR only
  png9000[16] = 0; png9000[17] = 0; png9000[18] = 0x23; png9000[19] = 0x28;  // width 9000
  png9000[20] = 0; png9000[21] = 0; png9000[22] = 0x23; png9000[23] = 0x28;  // height 9000
  Store bmp8001 = bmp::MakeImage(8001, 10, 24);
  bmp8001.resize(54);  // the header claims what is not there

  struct Case {
    const char* name;
    const char* format;
    QByteArray data;
    int width;  // 0: no picture
    bool decoded;
  };
  const Case cases[] = {
      {"PNG of 8000 x 8000", "image/png", bytes(png), 8000, true},
      {"BMP of 6000 x 6000", "image/bmp", bytes(bmp6000), 6000, true},
      {"PNG of 9000 x 9000", "image/png", png9000, 9000, false},
      {"BMP of 8001 x 10", "image/bmp", bytes(bmp8001), 8001, false},
      {"text", "text/plain", QByteArray("not a picture"), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData offer;
    offer.setData(QString::fromLatin1(c.format), c.data);
    const std::optional<Store> got = ClipboardStore(&offer, 8000);
    if (c.width == 0) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    bmp::HeaderView h;
    ASSERT_TRUE(bmp::ReadHeader(got->data(), got->size(), h));
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.bits, 24);
    if (!c.decoded) {
      EXPECT_EQ(got->size(), 54u);
      continue;
    }
    EXPECT_TRUE(*got == (c.width == 8000 ? big : bmp6000));
  }

  // What this program put there itself is an image, not bytes.
  QMimeData own;
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  own.setImageData(image);
  const std::optional<Store> got = ClipboardStore(&own, 8000);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), bmp::ImageBytes(3, 2, 24));
  EXPECT_EQ((*got)[54], 30);
}

}  // namespace
}  // namespace tav1
