// Automatic levels: worked values on hand-made counts and on pictures counted
// the way the editor counts them.
#include "core/graph/auto_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "codecs/bmp_layout.h"

namespace tav1 {
namespace {

using Counts = std::int32_t[256];

struct Case {
  const char* name;
  std::map<int, std::int32_t> counts;  // level -> pixels
  double percent;
  std::optional<LevelEnds> expected;
};

TEST(AutoLevels, WorkedValues) {
  std::map<int, std::int32_t> ramp;  // every level four times: N = 1024
  for (int i = 0; i < 256; ++i) ramp[i] = 4;
  // N = 1000: 0.1 % is exactly one pixel, which a k computed as 0.999... would miss.
  const std::map<int, std::int32_t> twoOutliers = {{0, 1}, {50, 499}, {200, 499}, {255, 1}};
  const Case cases[] = {
      {"ramp, nothing clipped", ramp, 0.0, LevelEnds{0, 255}},
      {"ramp, 0.1 % (k = 1) clips nothing: level 0 holds 4", ramp, 0.1, LevelEnds{0, 255}},
      {"ramp, 0.5 % (k = 5) clips level 0", ramp, 0.5, LevelEnds{1, 254}},
      {"ramp, 1 % (k = 10) clips levels 0 and 1", ramp, 1.0, LevelEnds{2, 253}},
      {"ramp, 10 % (k = 102) clips 25 levels", ramp, 10.0, LevelEnds{25, 230}},
      {"ramp, 49.9 % leaves the ends too close", ramp, 49.9, std::nullopt},
      {"one outlier each end, 0 %", twoOutliers, 0.0, LevelEnds{0, 255}},
      {"one outlier each end, 0.1 %", twoOutliers, 0.1, LevelEnds{50, 200}},
      {"flat channel", {{128, 500}}, 0.1, std::nullopt},
      {"ends 4 apart", {{100, 10}, {104, 10}}, 0.0, std::nullopt},
      {"ends 5 apart", {{100, 10}, {105, 10}}, 0.0, LevelEnds{100, 105}},
      {"no pixels", {}, 0.1, std::nullopt},
      {"negative percent", ramp, -0.1, std::nullopt},
      {"50 %", ramp, 50.0, std::nullopt},
      {"not a number", ramp, std::nan(""), std::nullopt},
  };
  for (const Case& c : cases) {
    Counts counts = {};
    for (const auto& [level, n] : c.counts) counts[level] = n;
    EXPECT_EQ(AutoLevelEnds(counts, c.percent), c.expected) << c.name;
  }
}

TEST(AutoLevels, ChannelsOfACountedPictureSpanning20To230) {
  // Red spans 20..230 (the worked example), green 30..220 and blue 40..200, so
  // a mix-up of the channels shows.
  WorkingImage img;
  img.MemStBmp1 = bmp::MakeImage(211, 2, 24);
  std::uint8_t* row = img.MemStBmp1.data() + bmp::kRows24Offset;
  for (int x = 0; x < 211; ++x) {
    row[3 * x] = static_cast<std::uint8_t>(40 + (x * 160) / 210);  // blue
    row[3 * x + 1] = static_cast<std::uint8_t>(220 - (x * 190) / 210);
    row[3 * x + 2] = static_cast<std::uint8_t>(20 + x);
  }
  std::copy(row, row + bmp::Stride24(211), row + bmp::Stride24(211));
  img.biBitFlag = 24;
  img.ImageWidth = 211;
  img.ImageHeight = 2;
  HistogramPictures hist;
  ASSERT_TRUE(MakeHstgrm_Main(img, hist));
  const auto ends = AutoLevels(hist.Counts, 0.0);
  EXPECT_EQ(ends[0], (LevelEnds{20, 230}));
  EXPECT_EQ(ends[1], (LevelEnds{30, 220}));
  EXPECT_EQ(ends[2], (LevelEnds{40, 200}));
  // 422 pixels: 0.5 % clips two, the darkest and brightest level of each channel.
  EXPECT_EQ(AutoLevels(hist.Counts, 0.5)[0], (LevelEnds{21, 229}));
}

}  // namespace
}  // namespace tav1
