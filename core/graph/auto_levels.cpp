/*
 * Reads low and high level ends off each channel's 256-bin histogram, clipping a given percentage
 * of pixels at each end. AutoLevels applies AutoLevelEnds to red, green and blue in turn; no state
 * is shared between the calls.
 */
#include "core/graph/auto_levels.h"

#include <cmath>

namespace tav1 {

bool IsAutoLevelsPercent(double percent) { return percent >= 0.0 && percent < 50.0; }

std::optional<LevelEnds> AutoLevelEnds(const std::int32_t (&counts)[256], double percent) {
  if (!IsAutoLevelsPercent(percent)) return std::nullopt;
  std::int64_t n = 0;
  // Negative bins are counted as zero here and in both scans.
  for (std::int32_t c : counts) n += c > 0 ? c : 0;
  if (n == 0) return std::nullopt;
  // Parts per million: 0.1 % is exactly 1000, whatever its binary form.
  const std::int64_t ppm = std::llround(percent * 10000.0);
  // Example: 1,000,000 pixels at 0.1 % gives ppm 1000 and k = 1000, so low is the first level
  // whose running total exceeds 1000.
  const std::int64_t k = n * ppm / 1000000;
  LevelEnds e;
  std::int64_t below = 0;
  for (int level = 0; level < 256; ++level) {
    below += counts[level] > 0 ? counts[level] : 0;
    if (below > k) {
      e.low = level;
      break;
    }
  }
  std::int64_t above = 0;
  for (int level = 255; level >= 0; --level) {
    above += counts[level] > 0 ? counts[level] : 0;
    if (above > k) {
      e.high = level;
      break;
    }
  }
  // A flat channel gives low == high, which is rejected here.
  if (e.high - e.low < kAutoLevelsMinGap) return std::nullopt;
  return e;
}

std::array<std::optional<LevelEnds>, 3> AutoLevels(const ChannelCounts& counts, double percent) {
  return {AutoLevelEnds(counts.Red, percent), AutoLevelEnds(counts.Green, percent),
          AutoLevelEnds(counts.Blue, percent)};
}

}  // namespace tav1
