// Automatic levels: low and high ends that stretch each channel of the opened
// picture over the whole range, read off its histogram with a small share of
// the pixels clipped at each end. Gamma steps are not this module's concern.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/graph/histogram.h"

namespace tav1 {

// The share clipped at each end unless the user names another, in percent.
inline constexpr double kAutoLevelsPercent = 0.1;
// The ends keep the distance the step buttons keep (low <= high - 5).
inline constexpr int kAutoLevelsMinGap = 5;

struct LevelEnds {
  int low = 0;
  int high = 255;
  bool operator==(const LevelEnds&) const = default;
};

// True for 0 <= percent < 50 (from 50 on the two clipped shares could meet).
bool IsAutoLevelsPercent(double percent);

// The ends for one channel of N counted pixels. With k = floor(N * percent /
// 100), percent taken to four decimal places (k = floor(N * round(percent *
// 10^4) / 10^6), exact in integers): low is the smallest level with more than
// k pixels at or below it, high the largest level with more than k pixels at or
// above it; so at most k pixels lie below low and at most k above high. At
// 0 % they are the darkest and the brightest level present.
// Nothing (leave the channel as it is) when the channel has no pixels, when
// percent is out of range, or when the ends would lie closer than
// kAutoLevelsMinGap, as for a flat or nearly flat channel.
std::optional<LevelEnds> AutoLevelEnds(const std::int32_t (&counts)[256], double percent);

// AutoLevelEnds for the three channels, indexed like the parameter set:
// 0 red, 1 green, 2 blue.
std::array<std::optional<LevelEnds>, 3> AutoLevels(const ChannelCounts& counts, double percent);

}  // namespace tav1
