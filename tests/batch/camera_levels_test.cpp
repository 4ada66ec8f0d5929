// tav1-batch with camera pictures and automatic levels: every orientation is
// written upright with the picture's metadata (read back with exiv2), and
// --auto-levels takes each picture's own ends, as worked out by hand.
#include <gtest/gtest.h>

#include "batch_fixture.h"
#include "codecs/camera_files.h"
#include "codecs/exif_fixture.h"
#include "codecs/exiv2_reader.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"

namespace tav1::batch::testing {
namespace {

const std::string kIdentity = "0,0,255,0,0,255,0,0,255";

using CameraLevelsTest = BatchTest;

TEST_F(CameraLevelsTest, EveryOrientationIsWrittenUprightWithItsMetadata) {
  constexpr int kW = 5, kH = 3;
  const Bytes stored = Bmp24(kW, kH, [](int x, int y) {
    return TTriple{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(60 * y),
                   static_cast<std::uint8_t>(250 - 20 * (x + y))};
  });
  const Bytes icc = test::MakeIccProfile(2000);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    test::CameraBlocks b;
    b.exif = test::MakeExif(test::ExifRecipe().Orientation(o).Pixels(kW, kH));
    b.icc = icc;
    const std::string in = P("cam" + std::to_string(o) + ".png");
    WriteBytes(in, test::CameraPng(stored, b, P("scratch.png")));
    const std::string out = P("up" + std::to_string(o) + ".png");
    ASSERT_EQ(Run({"--params", kIdentity, "-o", out, in}).code, kExitAllWritten);
    const Bytes file = ReadBytes(out);
    const Bytes upright = DecodePngToStore(file.data(), file.size());
    const int w = o >= 5 ? kH : kW, h = o >= 5 ? kW : kH;
    const bmp::HeaderView hv = CheckFixedImage(upright);
    ASSERT_EQ(hv.width, w);
    ASSERT_EQ(hv.height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const test::StoredAt s = test::StoredPixelOf(o, x, y, kW, kH);
        ASSERT_EQ(test::PixelAt(upright, x, y), test::PixelAt(stored, s.x, s.y)) << x << "," << y;
      }
    if (test::HaveExiv2()) {
      const test::Exiv2View v = test::ReadWithExiv2(file);
      EXPECT_EQ(v.exif.at("Exif.Image.Orientation"), "1");
      EXPECT_EQ(v.exif.at("Exif.Photo.PixelXDimension"), std::to_string(w));
      EXPECT_EQ(v.exif.at("Exif.Photo.PixelYDimension"), std::to_string(h));
      EXPECT_EQ(v.icc, icc);
    }
  }
}

TEST_F(CameraLevelsTest, JpegOutputKeepsDateCameraAndProfileAndBmpCarriesNone) {
  if (!test::HaveExiv2()) GTEST_SKIP() << "built without exiv2";
  test::CameraBlocks b;
  b.exif = test::MakeExif(test::ExifRecipe().Orientation(8).Pixels(40, 30));
  b.icc = test::MakeIccProfile(5000);
  WriteBytes(Path("photo.jpg"), test::CameraJpeg(TestCard24(40, 30), b));
  ASSERT_EQ(Run({"--params", kIdentity, "-o", P("out.jpg"), P("photo.jpg")}).code, kExitAllWritten);
  const test::Exiv2View v = test::ReadWithExiv2(ReadBytes(Path("out.jpg")));
  EXPECT_EQ(v.exif.at("Exif.Image.Model"), "QM-7 Mark II");
  EXPECT_EQ(v.exif.at("Exif.Photo.DateTimeOriginal"), "2024:05:17 06:42:10");
  EXPECT_EQ(v.exif.at("Exif.Image.Orientation"), "1");
  EXPECT_EQ(v.exif.at("Exif.Photo.PixelXDimension"), "30");
  EXPECT_EQ(v.exif.at("Exif.Photo.PixelYDimension"), "40");
  EXPECT_EQ(v.icc, b.icc);
  // A BMP has no place for any of it, but the picture is still upright.
  ASSERT_EQ(Run({"--params", kIdentity, "-o", P("out.bmp"), P("photo.jpg")}).code, kExitAllWritten);
  bmp::HeaderView h;
  const Bytes bmpOut = ReadBytes(Path("out.bmp"));
  ASSERT_TRUE(bmp::ReadHeader(bmpOut.data(), bmpOut.size(), h));
  EXPECT_EQ(h.width, 30);
  EXPECT_EQ(h.height, 40);
}

// Automatic levels give the same file as the ends worked out by hand given
// with --params: the gamma steps and the other options stay as given.
TEST_F(CameraLevelsTest, AutoLevelsGivesTheWorkedOutEnds) {
  // Red spans 20..230, green 30..200, blue 10..250, each level of a span
  // about equally often.
  WriteBytes(Path("span.bmp"), Bmp24(64, 8, [](int x, int y) {
    const int i = x + 64 * y;  // 0..511
    return TTriple{static_cast<std::uint8_t>(10 + i * 240 / 511), static_cast<std::uint8_t>(30 + i * 170 / 511),
                   static_cast<std::uint8_t>(20 + i * 210 / 511)};
  }));
  // A grey ramp, each level 4 times (1024 pixels).
  WriteBytes(Path("ramp.bmp"), Bmp24(256, 4, [](int x, int) {
    return TTriple{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x)};
  }));
  struct Case {
    const char* what;
    const char* picture;
    std::vector<std::string> options;
    std::string params;  // as given
    std::string worked;  // what --auto-levels must amount to
  };
  const Case cases[] = {
      {"spans at 0 %", "span.bmp", {"--auto-levels=0"}, "0,30,255,0,-20,255,0,0,255",
       "20,30,230,30,-20,200,10,0,250"},
      // k = floor(1024 * 1 %) = 10: levels 0..1 hold 8 pixels, 0..2 hold 12.
      {"ramp at 1 %", "ramp.bmp", {"--auto-levels=1"}, kIdentity, "2,0,253,2,0,253,2,0,253"},
      // k = 25: levels 0..6 hold 28.
      {"ramp at 2.5 %", "ramp.bmp", {"--auto-levels=2.5"}, kIdentity, "6,0,249,6,0,249,6,0,249"},
      // k = floor(1.024) = 1: level 0 alone holds 4.
      {"ramp at the default 0.1 %", "ramp.bmp", {"--auto-levels"}, "5,0,200,5,0,200,5,0,200",
       "0,0,255,0,0,255,0,0,255"},
      {"solo green", "span.bmp", {"--auto-levels=0", "--solo", "1"}, "0,0,255,0,0,255,0,0,255",
       "0,0,255,30,0,200,0,0,255"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string automatic = P("auto" + std::to_string(n) + ".bmp");
    const std::string byHand = P("hand" + std::to_string(n) + ".bmp");
    ++n;
    std::vector<std::string> args = c.options;
    for (const std::string& a : {std::string("--params"), c.params, std::string("-o"), automatic, P(c.picture)})
      args.push_back(a);
    ASSERT_EQ(Run(args).code, kExitAllWritten);
    std::vector<std::string> hand(c.options.begin() + 1, c.options.end());
    for (const std::string& a : {std::string("--params"), c.worked, std::string("-o"), byHand, P(c.picture)})
      hand.push_back(a);
    ASSERT_EQ(Run(hand).code, kExitAllWritten);
    EXPECT_EQ(ReadBytes(automatic), ReadBytes(byHand));
  }
}

// Each picture gets its own ends, also when several run side by side.
TEST_F(CameraLevelsTest, AutoLevelsAreComputedPerPicture) {
  auto grey = [](int lo, int hi) {
    return Bmp24(32, 4, [lo, hi](int x, int y) {
      const auto v = static_cast<std::uint8_t>(lo + (x + 32 * y) * (hi - lo) / 127);
      return TTriple{v, v, v};
    });
  };
  WriteBytes(Path("dark.bmp"), grey(0, 100));
  WriteBytes(Path("light.bmp"), grey(120, 255));
  ASSERT_EQ(Run({"--auto-levels=0", "--params", kIdentity, "-j", "2", P("dark.bmp"), P("light.bmp")}).code,
            kExitAllWritten);
  ASSERT_EQ(Run({"--params", "0,0,100,0,0,100,0,0,100", "--suffix", "_d", P("dark.bmp")}).code, kExitAllWritten);
  ASSERT_EQ(Run({"--params", "120,0,255,120,0,255,120,0,255", "--suffix", "_l", P("light.bmp")}).code,
            kExitAllWritten);
  EXPECT_EQ(ReadBytes(Path("dark_tav1.bmp")), ReadBytes(Path("dark_d.bmp")));
  EXPECT_EQ(ReadBytes(Path("light_tav1.bmp")), ReadBytes(Path("light_l.bmp")));
}

}  // namespace
}  // namespace tav1::batch::testing
