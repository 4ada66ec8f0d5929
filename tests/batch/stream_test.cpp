// The streamed job against the whole-picture job: the same outcome, the same
// message and the same output bytes (metadata included) for every input kind,
// output format and correction, on hand-made pictures and on every picture of
// the corpus; and the pictures the stream gives back to the whole-picture
// path (turned camera pictures, automatic levels...) leave nothing behind.
#include "batch/stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/job.h"
#include "batch_fixture.h"
#include "codecs/camera_files.h"
#include "codecs/exif_fixture.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_parallel.h"

namespace tav1::batch::testing {
namespace {

const fs::path kCorpus = TAV1_CORPUS_DIR;

struct Correcting {
  const char* name;
  std::vector<std::string> args;  // correction and output options
  bool wholePicture = false;      // an option that needs the whole picture first
};

// Levels only, levels with a boost and both dampings, a cut, the solo view,
// and a progressive JPEG of lower quality.
const std::vector<Correcting>& Setups() {
  static const std::vector<Correcting> setups = {
      {"levels", {"--params", "10,5,250,0,-20,255,5,30,240"}},
      {"levels, saturation x1.5 damped",
       {"--params", "10,5,250,0,-20,255,5,30,240", "--saturation", "15", "--kido-rdc", "1", "--satu-rdc", "1"}},
      {"saturation cut", {"--saturation", "4"}},
      {"solo green", {"--params", "0,12,255,3,-7,250,0,0,255", "--solo", "1"}},
      {"quality 90 progressive", {"--saturation", "12", "--quality", "90", "--progressive"}},
      {"automatic levels", {"--auto-levels=0.5", "--saturation", "15"}, true},
  };
  return setups;
}

class StreamTest : public BatchTest {
 protected:
  struct Job {
    Correction correction;
    ToneTables tables;
    OutputSettings settings;
  };

  Job JobFor(const std::vector<std::string>& setupArgs) {
    std::vector<std::string> args = setupArgs;
    args.push_back("x.bmp");
    const ParseOutcome parsed = ParseBatchArgs(args);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    const CorrectionOutcome loaded = LoadCorrection(parsed.options, Env().iniPlace);
    EXPECT_TRUE(loaded.ok) << loaded.error;
    Job j;
    j.correction = loaded.correction;
    j.tables = j.correction.Tables();
    j.settings.quality = parsed.options.quality;
    j.settings.progressive = parsed.options.progressive;
    return j;
  }

  // Runs the whole-picture path once and the stream on each number of
  // threads on `input`, each into a fresh folder; returns whether the stream
  // took the picture. Every difference is a test failure.
  bool ExpectSameAsWholePicture(const std::string& input, PictureFormat outFormat, const Job& j,
                                std::initializer_list<unsigned> threadCounts) {
    static int serial = 0;
    PlannedPicture pic;
    pic.input = input;
    pic.inFormat = FormatFromExtension(fs::path(input).extension().string());
    pic.outFormat = outFormat;
    const std::string name = std::string("out") + FormatExtension(outFormat);
    auto folder = [&] {
      std::string sub = "o";
      sub += std::to_string(++serial);  // GCC 12 warns (wrongly) about "o" + std::to_string(...)
      const std::string f = P(sub);
      fs::create_directories(f);
      return f + "/";
    };
    pic.output = folder() + name;
    const JobResult whole = RunWholePictureJob(pic, j.correction, j.tables, j.settings, 2);
    const bool wholeOutput = fs::exists(pic.output);
    const Bytes wholeBytes = wholeOutput ? ReadBytes(pic.output) : Bytes{};
    bool took = false;
    for (unsigned threads : threadCounts) {
      SCOPED_TRACE(std::to_string(threads) + " thread(s)");
      pic.output = folder() + name;
      const std::optional<JobResult> streamed =
          StreamPictureJob(pic, j.correction, j.tables, j.settings, WriteFor::kNewUserFile, threads);
      took = streamed.has_value();
      if (!streamed) {
        EXPECT_FALSE(fs::exists(pic.output)) << "a picture given back to the whole-picture path left an output";
        continue;
      }
      EXPECT_EQ(static_cast<int>(streamed->outcome), static_cast<int>(whole.outcome)) << whole.message;
      EXPECT_EQ(streamed->message, whole.message);
      EXPECT_EQ(fs::exists(pic.output), wholeOutput);
      if (wholeOutput && fs::exists(pic.output)) {
        EXPECT_TRUE(ReadBytes(pic.output) == wholeBytes) << "output bytes differ";
      }
    }
    return took;
  }
};

// A photograph-like 24-bit picture several bands tall, of an odd width
// (padded rows).
Bytes Shaded(int w, int h) {
  return Bmp24(w, h, [](int x, int y) {
    const unsigned n = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
    const int grain = static_cast<int>(n >> 29) - 4;
    auto c = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255)); };
    return TTriple{c((x + 2 * y) % 256), c(128 + ((x / 7 + y / 5) % 2) * 60 - y % 50), c(255 - x % 256)};
  });
}

TEST_F(StreamTest, StreamedOutputsEqualTheWholePicturePathsForEveryInputAndFormat) {
  const Bytes shaded = Shaded(1001, 700);
  const Bytes card = TestCard24();
  // A JPEG whose data stops half way: decoded with a grey rest, never written.
  Bytes cut = EncodeJpeg(shaded, 80, false);
  cut.resize(cut.size() / 2);
  Bytes brokenPng = EncodePngParallel(shaded);
  brokenPng[brokenPng.size() / 2] ^= 0x55;
  // Camera pictures: EXIF, XMP and an ICC profile, stored upright or not.
  auto camera = [&card](int orientation) {
    test::CameraBlocks b;
    b.exif = test::MakeExif(test::ExifRecipe().Orientation(orientation).Pixels(23, 17));
    b.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description tiff:Orientation=\"" +
            std::to_string(orientation) + "\" exif:PixelXDimension=\"23\"/></rdf:RDF></x:xmpmeta>";
    b.icc = test::MakeIccProfile(3000);
    return b;
  };

  struct Input {
    const char* file;
    Bytes bytes;
    bool streams;
    bool large = false;  // through the first two corrections only
  };
  const std::vector<Input> inputs = {
      {"shaded.bmp", shaded, true, true},
      {"card.bmp", card, true},
      {"one.bmp", Bmp24(1, 1, [](int, int) { return TTriple{1, 2, 3}; }), true},
      {"shaded.jpg", EncodeJpeg(shaded, 92, false), true, true},
      {"progressive.jpeg", EncodeJpeg(card, 75, true), true},
      {"shaded.png", EncodePngParallel(shaded), true, true},
      {"palette.png", EncodePngParallel(TestCard8()), true},  // expanded to 24 bits by the open
      {"cut.jpg", cut, true, true},
      {"camera.jpg", test::CameraJpeg(card, camera(1)), true},
      {"camera.png", test::CameraPng(card, camera(1), P("scratch.png")), true},
      {"turned.jpg", test::CameraJpeg(card, camera(6)), false},
      {"mirrored.png", test::CameraPng(card, camera(2), P("scratch.png")), false},
      {"palette.bmp", TestCard8(), false},
      {"ramp.bmp", TestCard8(9, 4, true), false},
      {"broken.png", brokenPng, false, true},
      {"empty.jpg", {}, false},
      {"notapng.png", card, false},
  };
  for (const Input& in : inputs) WriteBytes(Path(in.file), in.bytes);

  for (std::size_t k = 0; k < Setups().size(); ++k) {
    const Job j = JobFor(Setups()[k].args);
    for (const Input& in : inputs) {
      if (in.large && k >= 2) continue;
      for (PictureFormat out : {PictureFormat::kBmp, PictureFormat::kPng, PictureFormat::kJpeg}) {
        SCOPED_TRACE(std::string(Setups()[k].name) + ", " + in.file + " -> " + FormatExtension(out));
        EXPECT_EQ(ExpectSameAsWholePicture(P(in.file), out, j, {1u, 2u}), in.streams && !Setups()[k].wholePicture);
      }
    }
  }
}

TEST_F(StreamTest, StreamedOutputsEqualTheWholePicturePathsOnTheCorpus) {
  std::ifstream manifest(kCorpus / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << kCorpus;
  std::vector<std::string> pictures;
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    std::istringstream cols(line);
    std::string path, format;
    std::getline(cols, path, '\t');
    std::getline(cols, format, '\t');
    if (format == "BMP" || format == "JPEG" || format == "PNG") pictures.push_back((kCorpus / path).string());
  }
  ASSERT_FALSE(pictures.empty());
  const Job j = JobFor(Setups()[1].args);
  int streamed = 0;
  // Each picture into one output format, the three in turn.
  const PictureFormat formats[] = {PictureFormat::kBmp, PictureFormat::kPng, PictureFormat::kJpeg};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const PictureFormat out = formats[i % 3];
    SCOPED_TRACE(pictures[i] + " -> " + FormatExtension(out));
    streamed += ExpectSameAsWholePicture(pictures[i], out, j, {2u}) ? 1 : 0;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  EXPECT_GT(streamed, 0);
}

}  // namespace
}  // namespace tav1::batch::testing
