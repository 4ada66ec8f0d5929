// Camera pictures through the open path: every EXIF orientation opens upright
// (JPEG and PNG, with and without temporary files), the metadata comes along
// marked upright, and metadata is never a reason to refuse a picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/camera_files.h"
#include "codecs/exif.h"
#include "codecs/exif_fixture.h"
#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "codecs/bmp_test_files.h"
#include "core/image/open_path.h"
#include "core/image/recording_port.h"

namespace fs = std::filesystem;

namespace {

using tav1::OpenOutcome;
using Bytes = std::vector<std::uint8_t>;
using tav1::test::CameraBlocks;
using tav1::test::PixelAt;

// Every pixel its own colour, so any misplaced pixel shows.
Bytes Distinct(int w, int h) {
  // Rows of the BMP store run bottom-up, so picture row y sits at stored row h-1-y, with bytes in
  // blue, green, red order. Pixel (2,1) of a 5 x 3 image gets 80, 60 and 255-20*3 = 195. Blue
  // depends only on x and green only on y, so no two pixels share a colour at the sizes used here.
  Bytes b = tav1::bmp::MakeImage(w, h, 24);
  const std::size_t stride = static_cast<std::size_t>(tav1::bmp::Stride24(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.data() + tav1::bmp::kRows24Offset + static_cast<std::size_t>(h - 1 - y) * stride + 3u * x;
      p[0] = static_cast<std::uint8_t>(40 * x);
      p[1] = static_cast<std::uint8_t>(60 * y);
      p[2] = static_cast<std::uint8_t>(255 - 20 * (x + y));
    }
  return b;
}

// The orientation goes in unchecked, so out-of-range tags such as 0 and 9 can be built too; the 8
// x 6 thumbnail, encoded at quality 50, is the kind of data EXIF keeps in IFD1.
Bytes ExifWith(int orientation) {
  return tav1::test::MakeExif(tav1::test::ExifRecipe().Orientation(orientation).Thumbnail(
      tav1::EncodeJpeg(tav1::bmp::MakeImage(8, 6, 24), 50, false)));
}

class CameraOpenTest : public ::testing::Test {
 protected:
  // Each test gets its own folder named after it and cleared first; PathTemp1 ends in a slash
  // because temporary file names are appended to it by plain string concatenation.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("tav1_camera_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
    names_.PathTemp1 = (dir_ / "tmp").string() + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string p = (dir_ / name).string();
    tav1::WriteFileAtomic(p, bytes.data(), bytes.size());
    return p;
  }
  // img_, names_ and port_ live for the whole test, so each open starts from what the previous one
  // left; the BMP test below depends on that.
  OpenOutcome Open(const std::string& path, const tav1::OpenOptions& options = {}) {
    return tav1::OpenChecks(path, img_, names_, port_, options);
  }

  fs::path dir_;
  tav1::WorkingImage img_;
  tav1::OpenedNames names_;
  tav1::testing::RecordingPort port_;
};

TEST_F(CameraOpenTest, EveryOrientationOpensUprightFromJpegAndPng) {
  constexpr int kW = 5, kH = 3;
  const Bytes stored = Distinct(kW, kH);
  // The JPEG's pixels are what the decoder makes of the plain file.
  const Bytes jpegStored = tav1::DecodeJpegToStore(tav1::EncodeJpeg(stored, 95, false));
  tav1::OpenOptions noTemp;
  noTemp.tempFiles = false;
  // Orientations 5 to 8 swap the axes, so the 5 x 3 stored picture must open as 3 x 5.
  for (int o = 1; o <= 8; ++o) {
    CameraBlocks blocks;
    blocks.exif = ExifWith(o);
    struct Variant {
      const char* name;
      Bytes file;
      const Bytes* pixels;
      bool temp;
      const char* tempName;
    };
    // JPEG variants are compared with jpegStored because encoding is lossy, PNG ones with the
    // exact store; only variants with temp set use default options and name a temporary file to
    // check.
    const Variant variants[] = {
        {"camera.jpg", tav1::test::CameraJpeg(stored, blocks), &jpegStored, true, tav1::tempname::kJpeg},
        {"camera.png", tav1::test::CameraPng(stored, blocks, (dir_ / "s.png").string()), &stored, true,
         tav1::tempname::kPng},
        {"batch.jpg", tav1::test::CameraJpeg(stored, blocks), &jpegStored, false, nullptr},
        {"batch.png", tav1::test::CameraPng(stored, blocks, (dir_ / "s.png").string()), &stored, false, nullptr},
    };
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(v.name) + " orientation " + std::to_string(o));
      ASSERT_EQ(Open(Put(v.name, v.file), v.temp ? tav1::OpenOptions{} : noTemp), OpenOutcome::Accepted);
      const int w = o >= 5 ? kH : kW, h = o >= 5 ? kW : kH;
      ASSERT_EQ(img_.ImageWidth, w);
      ASSERT_EQ(img_.ImageHeight, h);
      const tav1::bmp::HeaderView hv = tav1::CheckFixedImage(img_.MemStBmp1);
      ASSERT_EQ(hv.width, w);
      ASSERT_EQ(hv.height, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // StoredPixelOf maps an upright position back to its stored position for orientation o,
          // so every pixel, not just the size, must land where the tag says.
          const tav1::test::StoredAt s = tav1::test::StoredPixelOf(o, x, y, kW, kH);
          ASSERT_EQ(PixelAt(img_.MemStBmp1, x, y), PixelAt(*v.pixels, s.x, s.y)) << "at " << x << "," << y;
        }
      // The metadata says what the pixels now are.
      EXPECT_EQ(tav1::Orientation(img_.metadata), 1);
      // Only an unturned picture keeps IFD1; after any turn the test expects it gone.
      EXPECT_EQ(tav1::exif::HasIfd1(img_.metadata.exif), o == 1);
      if (v.temp) {
        EXPECT_EQ(tav1::ReadFileBytes(names_.PathTemp1 + v.tempName), img_.MemStBmp1);
      }
    }
  }
}

// Damaged, out-of-range or hostile metadata costs the metadata, never the picture.
TEST_F(CameraOpenTest, MetadataNeverRefusesAPicture) {
  const Bytes stored = Distinct(4, 2);
  struct Case {
    const char* what;
    Bytes exif;
  };
  // A whole block for orientation 6, which would swap the axes, cut to its first 20 bytes.
  Bytes truncated = ExifWith(6);
  truncated.resize(20);
  const Case cases[] = {
      {"garbage", Bytes(300, 0xA5)},
      {"truncated", truncated},
      {"orientation 9", ExifWith(9)},
      {"orientation 0", ExifWith(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraBlocks b;
    b.exif = c.exif;
    b.xmp = "<x:xmpmeta";  // not a packet
    for (const std::string& path :
         {Put("m.jpg", tav1::test::CameraJpeg(stored, b)), Put("m.png", tav1::test::CameraPng(stored, b, (dir_ / "s.png").string()))}) {
      ASSERT_EQ(Open(path), OpenOutcome::Accepted) << path;
      EXPECT_EQ(img_.ImageWidth, 4);  // not turned
      EXPECT_EQ(img_.ImageHeight, 2);
      // Whatever the damage, the metadata reads as orientation 1, matching the unturned pixels.
      EXPECT_EQ(tav1::Orientation(img_.metadata), 1);
    }
  }
}

// A BMP carries none; a refused file leaves the picture's metadata as it was.
TEST_F(CameraOpenTest, BmpHasNoMetadataAndARefusedFileKeepsThePicturesOwn) {
  // The JPEG carries EXIF and a 300-byte ICC profile, so kept is known to hold something to
  // compare against.
  CameraBlocks b;
  b.exif = ExifWith(1);
  b.icc = tav1::test::MakeIccProfile(300);
  ASSERT_EQ(Open(Put("a.jpg", tav1::test::CameraJpeg(Distinct(4, 2), b))), OpenOutcome::Accepted);
  const tav1::PictureMetadata kept = img_.metadata;
  ASSERT_FALSE(kept.exif.empty());
  // 8001 is one over the 8000 that the open path's size messages name, so this BMP is refused.
  tav1::testfiles::BmpRecipe tooWide;
  tooWide.width = 8001;
  tooWide.height = 1;
  tooWide.bits = 24;
  ASSERT_EQ(Open(Put("wide.bmp", tav1::testfiles::MakeBmpFile(tooWide))), OpenOutcome::Rejected);
  ASSERT_EQ(Open(Put("broken.png", Bytes(40, 1))), OpenOutcome::Rejected);
  EXPECT_EQ(img_.metadata, kept);
  tav1::testfiles::BmpRecipe small;
  small.width = 3;
  small.height = 3;
  small.bits = 24;
  // An accepted BMP replaces the kept metadata with none.
  ASSERT_EQ(Open(Put("b.bmp", tav1::testfiles::MakeBmpFile(small))), OpenOutcome::Accepted);
  EXPECT_TRUE(img_.metadata.empty());
}

}  // namespace
