// Turning camera-oriented pictures upright: each of the eight EXIF
// orientations, with the stored layout written out by hand from the tag's
// definition (where stored row 0 and column 0 belong in the picture as seen).
#include "core/state/orient.h"

#include <gtest/gtest.h>

#include "codecs/exif.h"
#include "core/state/state_error.h"
#include "store_fixture.h"

namespace tav1 {
namespace {

using testing::Blank;
using testing::From24;
using testing::Rows;
using Grid = std::vector<std::vector<std::uint32_t>>;

// The picture as seen: three wide, two high, every pixel different.
const std::uint32_t A = 0x0A0B0C, B = 0x1A1B1C, C = 0x2A2B2C, D = 0x3A3B3C, E = 0x4A4B4C, F = 0x5A5B5C;
const Grid kUpright = {{A, B, C}, {D, E, F}};

struct Case {
  int orientation;
  Grid stored;
};
const Case kCases[] = {
    {1, {{A, B, C}, {D, E, F}}},
    {2, {{C, B, A}, {F, E, D}}},          // mirrored left to right
    {3, {{F, E, D}, {C, B, A}}},          // half a turn
    {4, {{D, E, F}, {A, B, C}}},          // mirrored top to bottom
    {5, {{A, D}, {B, E}, {C, F}}},        // row 0 = left column, column 0 = top row
    {6, {{C, F}, {B, E}, {A, D}}},        // row 0 = right column, column 0 = top row
    {7, {{F, C}, {E, B}, {D, A}}},        // row 0 = right column, column 0 = bottom row
    {8, {{D, A}, {E, B}, {F, C}}},        // row 0 = left column, column 0 = bottom row
};

// The same grid as an 8-bit store of palette indices (values below 256).
Store From8(const Grid& rows, const std::vector<std::uint8_t>& index) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  Store s = Blank(w, h, 8);
  for (int i = 0; i < 256; ++i) s[54 + 4 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *testing::Px(s, x, y) = index[rows[y][x] >> 20];
  return s;
}

TEST(Orient, EachOrientationComesOutUpright) {
  const std::vector<std::uint8_t> index = {7, 17, 27, 37, 47, 57};  // A..F by their top nibble
  Grid upright8;
  for (const auto& row : kUpright) {
    upright8.emplace_back();
    for (std::uint32_t v : row) upright8.back().push_back(index[v >> 20]);
  }
  int pumps = 0;
  for (const Case& c : kCases) {
    const Store stored = From24(c.stored);
    EXPECT_EQ(Rows(UprightStore(stored, c.orientation, [&] { ++pumps; })), kUpright) << c.orientation;
    const Store stored8 = From8(c.stored, index);
    const Store up8 = UprightStore(stored8, c.orientation);
    EXPECT_EQ(Rows(up8), upright8) << "8-bit " << c.orientation;
    EXPECT_TRUE(std::equal(up8.begin() + 54, up8.begin() + 1078, stored8.begin() + 54)) << "palette " << c.orientation;
  }
  EXPECT_GT(pumps, 0);
}

TEST(Orient, MirrorsInPlaceKeepThePadding) {
  // Three 24-bit pixels leave three padding bytes per row (0xEE from Blank).
  Store s = From24({{A, B, C}, {D, E, F}});
  const Store before = s;
  MirrorLeftRight(s);
  MirrorTopBottom(s);
  EXPECT_EQ(Rows(s), (Grid{{F, E, D}, {C, B, A}}));
  for (std::size_t row = 0; row < 2; ++row)
    for (std::size_t k = 9; k < 12; ++k) EXPECT_EQ(s[54 + 12 * row + k], 0xEE);
  EXPECT_EQ(s.size(), before.size());
}

TEST(Orient, OtherValuesLeaveThePictureAsStoredAndBrokenStoresAreRefused) {
  const Store s = From24(kCases[5].stored);
  for (int o : {0, 9, -1}) EXPECT_EQ(UprightStore(s, o), s) << o;
  Store cut = s;
  cut.resize(cut.size() - 1);
  for (int o : {1, 2, 6}) EXPECT_THROW(UprightStore(cut, o), StateError) << o;
}

// A portrait photograph as a camera stores it: the TIFF structure of its EXIF
// block, orientation 6, with an IFD1 link (to nothing, as far as this test cares).
std::vector<std::uint8_t> ExifOrientation6() {
  return {'I', 'I', 42, 0, 8, 0, 0, 0,                 // header, IFD0 at 8
          1, 0,                                         // one entry
          0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,     // Orientation SHORT 6
          26, 0, 0, 0,                                  // IFD1 at 26
          0, 0, 0, 0, 0, 0};                            // IFD1: no entries, no next
}

TEST(Orient, TheSourceOfAnOpenedPhotographIsTurnedAndItsMetadataSaysUpright) {
  WorkingImage img;
  img.MemStBmp1 = From24(kCases[5].stored);  // orientation 6: stored 2 wide, 3 high
  img.ImageWidth = 2;
  img.ImageHeight = 3;
  PictureMetadata md;
  md.exif = ExifOrientation6();
  EXPECT_EQ(TurnSourceUpright(img, md), 6);
  EXPECT_EQ(Rows(img.MemStBmp1), kUpright);
  EXPECT_EQ(img.ImageWidth, 3);
  EXPECT_EQ(img.ImageHeight, 2);
  EXPECT_EQ(Orientation(md), 1);
  EXPECT_FALSE(exif::HasIfd1(md.exif));  // the thumbnail was stored sideways too
  // Opening it again changes nothing more.
  const Store upright = img.MemStBmp1;
  EXPECT_EQ(TurnSourceUpright(img, md), 1);
  EXPECT_EQ(img.MemStBmp1, upright);
}

}  // namespace
}  // namespace tav1
