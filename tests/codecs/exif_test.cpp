// In-place edits of EXIF blocks: they must change exactly the values they
// name, in either byte order, and refuse blocks that do not hold what they claim.
#include "codecs/exif.h"

#include <gtest/gtest.h>

#include "exif_fixture.h"

namespace tav1 {
namespace {

using test::Bytes;
using test::ExifRecipe;
using test::MakeExif;

const Bytes kThumb = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xD9};

TEST(ExifTest, OrientationIsReadInBothByteOrdersAndOddValuesMeanUpright) {
  for (bool little : {true, false}) {
    for (int o = 1; o <= 8; ++o)
      EXPECT_EQ(exif::Orientation(MakeExif(ExifRecipe().BigEndian(!little).Orientation(o))), o) << little;
    EXPECT_EQ(exif::Orientation(MakeExif(ExifRecipe().BigEndian(!little).Orientation(0))), 1) << "no tag";
    EXPECT_EQ(exif::Orientation(MakeExif(ExifRecipe().BigEndian(!little).Orientation(9))), 1) << "not an orientation";
  }
}

TEST(ExifTest, EditsGiveTheBlockACameraWouldHaveWrittenWithTheNewValues) {
  for (bool little : {true, false})
    for (bool asShort : {false, true}) {
      ExifRecipe r =
          ExifRecipe().BigEndian(!little).Orientation(6).Pixels(4000, 3000).ShortDimensions(asShort).Thumbnail(kThumb);
      Bytes block = MakeExif(r);
      ASSERT_TRUE(exif::SetOrientation(block, 1));
      ASSERT_TRUE(exif::SetPixelDimensions(block, 3000, 4000));
      EXPECT_EQ(block, MakeExif(r.Orientation(1).Pixels(3000, 4000))) << "little " << little << " short " << asShort;
    }
}

TEST(ExifTest, AbsentTagsAreNotAdded) {
  Bytes block = MakeExif(ExifRecipe().Orientation(0).Pixels(0, 0));
  const Bytes before = block;
  EXPECT_TRUE(exif::SetOrientation(block, 1));
  EXPECT_TRUE(exif::SetPixelDimensions(block, 10, 20));
  EXPECT_EQ(block, before);
}

TEST(ExifTest, DroppingTheThumbnailUnlinksItAndClearsItsBytesInPlace) {
  for (bool little : {true, false}) {
    const Bytes original = MakeExif(ExifRecipe().BigEndian(!little).Orientation(3).Thumbnail(kThumb));
    Bytes block = original;
    ASSERT_TRUE(exif::HasIfd1(block));
    ASSERT_TRUE(exif::DropThumbnail(block));
    EXPECT_FALSE(exif::HasIfd1(block));
    ASSERT_EQ(block.size(), original.size());  // nothing moves
    EXPECT_EQ(exif::Orientation(block), 3);
    // IFD1 and the thumbnail were the last things in the block: what is left
    // is the block without them, and zeros where they were.
    Bytes expected = MakeExif(ExifRecipe().BigEndian(!little).Orientation(3));
    expected.resize(original.size(), 0);
    EXPECT_EQ(block, expected) << "little " << little;
    // A second drop has nothing left to do.
    EXPECT_TRUE(exif::DropThumbnail(block));
  }
}

TEST(ExifTest, BlocksThatDoNotHoldWhatTheyClaimAreRefused) {
  const Bytes good = MakeExif(ExifRecipe().Orientation(6).Thumbnail(kThumb));
  struct Case {
    const char* name;
    Bytes block;
  };
  Bytes badMagic = good;
  badMagic[2] = 43;
  Bytes ifd0Past = good;
  ifd0Past[4] = 0xF0;  // IFD0 offset beyond the end
  ifd0Past[5] = 0xFF;
  Bytes ifd0InHeader = good;
  ifd0InHeader[4] = 2;
  Bytes entriesPast = good;
  entriesPast[8] = 0xFF;  // IFD0 claims 255 entries
  const std::vector<Case> cases = {{"empty", {}},
                                   {"header only", Bytes(good.begin(), good.begin() + 8)},
                                   {"not a TIFF byte order", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}},
                                   {"wrong magic number", badMagic},
                                   {"IFD0 past the end", ifd0Past},
                                   {"IFD0 inside the header", ifd0InHeader},
                                   {"IFD0 entries past the end", entriesPast}};
  for (const Case& c : cases) {
    Bytes b = c.block;
    EXPECT_FALSE(exif::IsReadable(b)) << c.name;
    EXPECT_EQ(exif::Orientation(b), 1) << c.name;
    EXPECT_FALSE(exif::SetOrientation(b, 1)) << c.name;
    EXPECT_FALSE(exif::SetPixelDimensions(b, 1, 1)) << c.name;
    EXPECT_FALSE(exif::DropThumbnail(b)) << c.name;
  }
}

TEST(ExifTest, EveryTruncationIsReadSafely) {
  // Cut anywhere, the block is either refused or edited within its bytes
  // (the sanitizer build checks the second half of that).
  const Bytes good = MakeExif(ExifRecipe().BigEndian().Orientation(8).Thumbnail(kThumb));
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    const int o = exif::Orientation(b);
    EXPECT_TRUE(o == 1 || o == 8);
    exif::SetPixelDimensions(b, 5, 6);
    exif::DropThumbnail(b);
    exif::SetOrientation(b, 1);
    EXPECT_EQ(b.size(), n);
  }
}

}  // namespace
}  // namespace tav1
