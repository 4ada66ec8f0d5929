/*
 * Builds the batch's single correction from the settings file and the command-line overrides, and
 * checks the file's parameters against their limits. It then turns the correction into tone
 * tables, per picture when automatic levels are on. FormatTables and ClutStripBmp render finished
 * tables as text or as a 256 by 1 BMP strip.
 */
#include "batch/correction.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "codecs/bmp_layout.h"
#include "codecs/file_io.h"
#include "core/graph/auto_levels.h"
#include "core/image/working_image.h"
#include "core/state/settings.h"

namespace tav1::batch {
namespace fs = std::filesystem;

ToneParams Correction::TableParams() const {
  // A solo value above 2 singles out no channel, so the parameters go to TableMake unchanged.
  if (solo > 2) return params;
  EditPara para = EditPara::Defaults();
  para.SetNine(params);
  // Otherwise every channel but the solo one is muted in an EditPara copy, and the solo channel
  // keeps its own three values.
  for (int c = 0; c < kChannels; ++c) {
    if (c != solo) MuteChannel(para, c);
  }
  return para.Nine();
}

ToneTables Correction::Tables() const { return TableMake(TableParams(), order, origin); }

Correction Correction::ForPicture(const ChannelCounts& counts) const {
  // Works on a copy, so the shared correction and its prebuilt tables stay unchanged for every
  // other job.
  Correction c = *this;
  if (!autoLevels) return c;
  const auto ends = AutoLevels(counts, *autoLevels);
  for (int ch = 0; ch < kChannels; ++ch) {
    // Skips the channels outside solo mode's one channel and those for which AutoLevels gave no
    // range. Only positions 0 and 2, the low and high ends, are replaced; the middle value stays.
    if ((solo <= 2 && ch != solo) || !ends[static_cast<std::size_t>(ch)]) continue;
    c.params.at(ch, 0) = ends[static_cast<std::size_t>(ch)]->low;
    c.params.at(ch, 2) = ends[static_cast<std::size_t>(ch)]->high;
  }
  return c;
}

namespace {

// Reads the settings text; false with a message when the file cannot be read.
bool ReadSettingsText(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    error = "settings file \"" + path + "\" is a folder";
    return false;
  }
  try {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    error = "cannot read the settings file \"" + path + "\": " + e.what();
    return false;
  }
  return true;
}

}  // namespace

CorrectionOutcome LoadCorrection(const BatchOptions& options, const std::string& defaultIniPlace) {
  CorrectionOutcome out;
  Settings s;  // read defaults
  std::string source;
  if (options.settingsPath) {
    source = *options.settingsPath;
    std::error_code ec;
    if (!fs::exists(source, ec)) {
      // A mistyped name must not silently run the default correction.
      out.error = "settings file \"" + source + "\" does not exist";
      return out;
    }
  } else {
    // An empty name from FindExisting means no file, and the read defaults in s are kept.
    source = SettingsFile(defaultIniPlace).FindExisting();
  }
  if (!source.empty()) {
    std::string text;
    if (!ReadSettingsText(source, text, out.error)) return out;
    s = ParseSettings(text);
  }

  Correction& c = out.correction;
  for (int ch = 0; ch < 3; ++ch) {
    for (int k = 0; k < 3; ++k) c.params.at(ch, k) = s.Para[ch][k];
  }
  // Command-line parameters skip the bounds check below; only values taken from the file are
  // checked here.
  if (options.overrides.params) {
    c.params.v = *options.overrides.params;
  } else {
    static const char* const kKeys[9] = {"R0", "R1", "R2", "G0", "G1", "G2", "B0", "B1", "B2"};
    for (int k = 0; k < 9; ++k) {
      // The middle value of each channel (k = 1, 4, 7) is held to the gamma limit, and the two
      // ends to the end limit. For example, k = 3 is G0 and is checked against kEndLimit.
      const int limit = (k % 3 == 1) ? kGammaLimit : kEndLimit;
      const std::int32_t v = c.params.v[static_cast<std::size_t>(k)];
      if (v < -limit || v > limit) {
        out.error = "settings file \"" + source + "\": " + kKeys[k] + "=" + std::to_string(v) +
                    " is outside " + std::to_string(-limit) + ".." + std::to_string(limit) +
                    " (give --params to replace it)";
        return out;
      }
    }
  }
  c.order = options.overrides.order.value_or(s.Order);
  c.origin = options.overrides.origin.value_or(s.Origin);
  c.saturation = options.overrides.saturation.value_or(s.Satulation);
  c.kidoRdc = options.overrides.kidoRdc.value_or(s.KidoRdc);
  c.satuRdc = options.overrides.satuRdc.value_or(s.SatuRdc);
  // Solo mode comes only from the command line, never from the file.
  c.solo = static_cast<std::uint8_t>(options.solo);
  c.autoLevels = options.overrides.autoLevels;
  out.ok = true;
  return out;
}

std::string FormatTables(const ToneTables& tables) {
  std::ostringstream os;
  const std::uint8_t* rows[3] = {tables.TableR, tables.TableG, tables.TableB};
  const char names[3] = {'R', 'G', 'B'};
  for (int t = 0; t < 3; ++t) {
    os << names[t] << ':';
    for (int i = 0; i < 256; ++i) os << ' ' << static_cast<int>(rows[t][i]);
    os << '\n';
  }
  return os.str();
}

std::vector<std::uint8_t> ClutStripBmp(const ToneTables& tables) {
  std::vector<std::uint8_t> bmp = bmp::MakeImage(256, 1, 24);
  auto* px = reinterpret_cast<TTriple*>(bmp.data() + bmp::kRows24Offset);
  for (int i = 0; i < 256; ++i) {
    px[i].R = tables.TableR[i];
    px[i].G = tables.TableG[i];
    px[i].B = tables.TableB[i];
  }
  return bmp;
}

}  // namespace tav1::batch
