/*
 * Implements tone parameter operations as free functions over EditPara and ToneParams values. Solo
 * mode moves a muted channel's slots 0..2 into backup slots 9..11 and back, and OwnValues reads
 * around that. Effect1 scales a step and writes it only when HannigaiCheck accepts it for every
 * affected channel. GridUpdate formats the grid rows.
 */
#include "core/tone/params.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tav1 {

namespace {

bool ValidChannel(int c) { return c >= 0 && c < kChannels; }

bool FitsSlot(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Saturates so that step * factor never overflows; any saturated step is far
// outside every range and is refused.
std::int64_t ScaleStep(std::int64_t step, std::int64_t factor) {
  // With kCap = 2^62, a step of 3 and a factor of 2^62 give kCap / factor = 1, so the step
  // saturates to 2^62 instead of overflowing.
  constexpr std::int64_t kCap = std::int64_t{1} << 62;
  // A factor of 0, from a coarse index below -1, makes the step 0; returning here also avoids
  // dividing by zero.
  if (step == 0 || factor == 0) return 0;
  if (std::llabs(step) > kCap / factor) return step > 0 ? kCap : -kCap;
  return step * factor;
}

}  // namespace

ToneParams ForSettingsFile(const ToneParams& p) {
  ToneParams out = p;
  for (int c = 0; c < kChannels; ++c) {
    if (out.at(c, kSlotLow) == kPlaceholderLow) out.at(c, kSlotLow) = 0;
    if (out.at(c, kSlotHigh) == kPlaceholderHigh) out.at(c, kSlotHigh) = 255;
  }
  return out;
}

EditPara EditPara::Defaults() {
  EditPara p;
  for (int c = 0; c < kChannels; ++c) {
    // k runs 0, 3, 6, 9, so all four triples, the backup 9..11 included, start as 0, 0, 255.
    for (int k = 0; k < kSlotsPerChannel; k += 3) {
      p.at(c, k + kSlotLow) = kDefaultLow;
      p.at(c, k + kSlotGamma) = kDefaultGamma;
      p.at(c, k + kSlotHigh) = kDefaultHigh;
    }
  }
  return p;
}

ToneParams EditPara::Nine() const {
  ToneParams out;
  for (int c = 0; c < kChannels; ++c)
    for (int k = 0; k < 3; ++k) out.at(c, k) = at(c, k);
  return out;
}

void EditPara::SetNine(const ToneParams& p) {
  for (int c = 0; c < kChannels; ++c)
    for (int k = 0; k < 3; ++k) at(c, k) = p.at(c, k);
}

ToneParams OwnValues(const EditPara& para, std::uint8_t SoloFlag) {
  ToneParams out = para.Nine();
  // A SoloFlag of 3 or more means no channel is muted, so slots 0..2 are returned as they are.
  if (SoloFlag >= kChannels) return out;
  for (int c = 0; c < kChannels; ++c)
    if (c != SoloFlag)
      for (int k = 0; k < 3; ++k) out.at(c, k) = para.at(c, kSlotBackup + k);
  return out;
}

void MuteChannel(EditPara& para, int channel) {
  if (!ValidChannel(channel)) return;
  // The backup is taken before the placeholders overwrite 0..2; muting the same channel twice
  // would back up 256, 0, 511.
  for (int k = 0; k < 3; ++k) para.at(channel, kSlotBackup + k) = para.at(channel, k);
  para.at(channel, kSlotLow) = kPlaceholderLow;
  para.at(channel, kSlotGamma) = kPlaceholderGamma;
  para.at(channel, kSlotHigh) = kPlaceholderHigh;
}

void RestoreChannel(EditPara& para, int channel) {
  if (!ValidChannel(channel)) return;
  for (int k = 0; k < 3; ++k) para.at(channel, k) = para.at(channel, kSlotBackup + k);
}

std::int64_t CoarseFactor(int index) {
  // round(2^(index+1)) with ties to even: index -1 -> 1, index -2 -> round(0.5) = 0,
  // anything lower rounds to 0 as well.
  if (index < -1) return 0;
  // Shifting by 63 or more is not allowed, so any index above 61 is capped at 2^62, which makes
  // ScaleStep saturate any nonzero step.
  if (index > 61) return std::int64_t{1} << 62;
  return std::int64_t{1} << (index + 1);
}

bool HannigaiCheck(const EditPara& para, int channel, int parameter, std::int64_t step) {
  if (!ValidChannel(channel)) return false;
  const std::int64_t low = para.Low(channel);
  const std::int64_t r = para.Gamma(channel);
  const std::int64_t high = para.High(channel);
  switch (parameter) {
    case kSlotLow:
      // This keeps low at least 5 below high: with low 0 and high 255, a step of 251 is refused
      // and a step of 250 passes.
      return low + step >= high - 4 || !FitsSlot(low + step);
    case kSlotGamma:
      return r + step > kGammaLimit || r + step < -kGammaLimit;
    case kSlotHigh:
      return high + step <= low + 4 || !FitsSlot(high + step);
    default:
      return false;
  }
}

void Effect1(EditPara& para, const StepContext& ctx, int channel, int parameter, int step) {
  std::int64_t s = step;
  if (ctx.CoarseFlag) {
    if (parameter == kSlotLow || parameter == kSlotHigh)
      s = ScaleStep(s, CoarseFactor(ctx.F4_LineCombo1));
    else if (parameter == kSlotGamma)
      s = ScaleStep(s, CoarseFactor(ctx.F4_GammaCombo1));
  }
  // Slots other than 0..2 pass the check; touching them would only corrupt
  // meaningless or backup slots, so nothing outside 0..2 is written.
  if (parameter < 0 || parameter > 2) return;

  // The check runs for every channel before any write, so a refusal on one channel leaves all
  // three unchanged.
  if (ctx.AllChannelsFlag || ctx.GrayPaletteFlag) {
    for (int c = 0; c < kChannels; ++c)
      if (HannigaiCheck(para, c, parameter, s)) return;
    for (int c = 0; c < kChannels; ++c)
      para.at(c, parameter) = static_cast<std::int32_t>(para.at(c, parameter) + s);
    return;
  }
  if (!ValidChannel(channel)) return;
  if (!HannigaiCheck(para, channel, parameter, s))
    para.at(channel, parameter) = static_cast<std::int32_t>(para.at(channel, parameter) + s);
}

GridRowTexts WriteColorPara(const EditPara& para, int row) {
  if (!ValidChannel(row)) return {};
  const std::int32_t r = para.Gamma(row);
  std::string gamma = std::to_string(r);
  // Only positive values get a sign; to_string already puts "-" on negative values.
  if (r > 0) gamma.insert(gamma.begin(), '+');
  return {std::to_string(para.Low(row)), gamma, std::to_string(para.High(row))};
}

GridTexts GridUpdate(const EditPara& para, std::uint8_t SoloFlag) {
  GridTexts out;
  for (int row = 0; row < kChannels; ++row) {
    // A SoloFlag above 3 matches no row and is not kSoloNone, so every row then shows "--".
    if (SoloFlag == kSoloNone || SoloFlag == row)
      out[static_cast<std::size_t>(row)] = WriteColorPara(para, row);
    else
      out[static_cast<std::size_t>(row)] = {"--", "--", "--"};
  }
  return out;
}

}  // namespace tav1
