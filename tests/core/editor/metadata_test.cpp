// A camera photograph through the editor: it opens upright, and what it
// carried (capture date, camera, XMP, colour profile) reaches its JPEG and PNG
// saves as the saved picture has it — read back with exiv2 — also after a
// quarter turn or a shrink; a pasted picture has none.
#include <gtest/gtest.h>

#include "codecs/camera_files.h"
#include "codecs/exif_fixture.h"
#include "codecs/exiv2_reader.h"
#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "editor_fixture.h"

namespace tav1::test {
namespace {

TTriple Px(int x, int y) {
  return TTriple{static_cast<std::uint8_t>(30 * x), static_cast<std::uint8_t>(50 * y),
                 static_cast<std::uint8_t>(250 - 20 * x)};
}

const Bytes kIcc = MakeIccProfile(3000);

// A 6 x 4 photograph stored in the camera's orientation o, with a thumbnail.
Bytes CameraPhoto(int o) {
  CameraBlocks b;
  b.exif = MakeExif(ExifRecipe().Orientation(o).Pixels(6, 4).Thumbnail(EncodeJpeg(bmp::MakeImage(8, 6, 24), 50, false)));
  b.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
          "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"" +
          std::to_string(o) + "\"/></rdf:RDF></x:xmpmeta>";
  b.icc = kIcc;
  return CameraJpeg(MakeStore24(6, 4, Px), b);
}

class EditorMetadata : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    if (!HaveExiv2()) GTEST_SKIP() << "built without exiv2";
  }
  void OpenPhoto(int o) {
    const std::string path = Pic("photo.jpg");
    const Bytes file = CameraPhoto(o);
    WriteFileAtomic(path, file.data(), file.size());
    view.openAnswers.push_back(path);
    ed->OpenButton1Click();
    ASSERT_TRUE(S().img.ReadyFlag);
  }
  // Saves through the save dialog as PNG and reads the file back with exiv2.
  Exiv2View SavePng(const std::string& name) {
    view.saveAnswers.push_back(std::make_pair(Pic(name), 5));
    ed->SaveButton1Click();
    return ReadWithExiv2(ReadFileBytes(Pic(name)));
  }
  static void ExpectCameraBlocks(const Exiv2View& v, int w, int h) {
    EXPECT_EQ(v.exif.at("Exif.Image.Model"), "QM-7 Mark II");
    EXPECT_EQ(v.exif.at("Exif.Photo.DateTimeOriginal"), "2024:05:17 06:42:10");
    EXPECT_EQ(v.exif.at("Exif.Image.Orientation"), "1");
    EXPECT_EQ(v.exif.at("Exif.Photo.PixelXDimension"), std::to_string(w));
    EXPECT_EQ(v.exif.at("Exif.Photo.PixelYDimension"), std::to_string(h));
    EXPECT_EQ(v.xmp.at("Xmp.tiff.Orientation"), "1");
    EXPECT_EQ(v.icc, kIcc);
    EXPECT_TRUE(v.thumbnail.empty());
  }
};

TEST_F(EditorMetadata, PortraitOpensUprightAndItsSavesKeepItsBlocks) {
  OpenPhoto(6);
  EXPECT_EQ(S().img.ImageWidth, 4);
  EXPECT_EQ(S().img.ImageHeight, 6);
  EXPECT_EQ(view.imageCaption, "photo.jpg ( 24 bit )");
  ExpectCameraBlocks(SavePng("saved.png"), 4, 6);
  // The JPEG dialog encodes what it is handed: the picture's own metadata.
  view.jpegResult = 2;
  view.saveAnswers.push_back(std::make_pair(Pic("saved.jpg"), 3));
  ed->SaveButton1Click();
  ASSERT_TRUE(view.jpegMetadata.has_value());
  EXPECT_EQ(*view.jpegMetadata, S().img.metadata);
  ExpectCameraBlocks(ReadWithExiv2(EncodeJpeg(S().img.MemStBmp2, 90, false, *view.jpegMetadata)), 4, 6);
}

TEST_F(EditorMetadata, AfterATurnOrAShrinkTheDimensionsFollowAndTheThumbnailGoes) {
  struct Case {
    const char* what;
    std::function<void(Editor&, FakeView&)> change;
    int w, h;
  };
  const Case cases[] = {
      {"left turn", [](Editor& e, FakeView&) { e.Left_Rotate1Click(); }, 4, 6},
      {"right turn", [](Editor& e, FakeView&) { e.Right_Rotate1Click(); }, 4, 6},
      {"shrink",
       [](Editor& e, FakeView& v) {
         v.onShrink = [](const Store&, const std::string& path) {
           WriteBmp(path, MakeStore24(3, 2, Px));
           return 1;
         };
         e.ShrinkMenu1Click();
       },
       3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenPhoto(1);
    const Exiv2View before = SavePng(std::string(c.what) + " before.png");
    ASSERT_FALSE(before.thumbnail.empty());  // upright as stored: the thumbnail still shows it
    c.change(*ed, view);
    ASSERT_EQ(S().img.ImageWidth, c.w);
    ExpectCameraBlocks(SavePng(std::string(c.what) + " after.png"), c.w, c.h);
  }
}

TEST_F(EditorMetadata, APastedPictureHasNone) {
  OpenPhoto(6);
  view.clipboard = MakeStore24(5, 3, Px);
  ed->Paste1Click();
  ASSERT_EQ(S().img.ImageWidth, 5);
  EXPECT_TRUE(S().img.metadata.empty());
  const Exiv2View v = SavePng("pasted.png");
  EXPECT_TRUE(v.exif.empty());
  EXPECT_TRUE(v.xmp.empty());
  EXPECT_TRUE(v.icc.empty());
}

}  // namespace
}  // namespace tav1::test
