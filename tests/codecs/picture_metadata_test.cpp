// Metadata kept from an opened photograph: read from JPEG and PNG files,
// written back by each writer as the saved picture has it (orientation 1, its
// own pixel dimensions), checked with exiv2 as an independent reader; damaged
// blocks are left out without costing the others.
#include "codecs/picture_metadata.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "codecs/bmp_layout.h"
#include "codecs/exif.h"
#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"
#include "codecs/png_parallel.h"
#include "exif_fixture.h"
#include "exiv2_reader.h"

namespace tav1 {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::MakeExif;
using test::MakeIccProfile;

// A small baseline JPEG at quality 50, used as the EXIF thumbnail and compared byte for byte with
// the thumbnail exiv2 later extracts.
const Bytes kThumb = EncodeJpeg(bmp::MakeImage(8, 6, 24), 50, false);

// Fills a 24-bit store with a gradient so each writer encodes real content, with a different
// colour at each pixel; the channel bytes wrap modulo 256, so for x = 39 the first byte is 234 and
// the third is 83.
Bytes Card(int w, int h) {
  Bytes b = bmp::MakeImage(w, h, 24);
  // The stride includes the row padding, so a row is addressed by stride rather than by 3 * w.
  const std::size_t stride = static_cast<std::size_t>(bmp::Stride24(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixel (x, y) starts at the row offset plus y whole strides plus three bytes per earlier
      // pixel in that row.
      std::uint8_t* p = b.data() + bmp::kRows24Offset + static_cast<std::size_t>(y) * stride + 3u * x;
      p[0] = static_cast<std::uint8_t>(6 * x);
      p[1] = static_cast<std::uint8_t>(8 * y);
      p[2] = static_cast<std::uint8_t>(200 - 3 * x);
    }
  return b;
}

// Builds an XMP packet that holds the orientation as a tiff attribute, the pixel size as exif
// elements, and a fixed rating of 4, so tests can see which values the writers rewrite and which
// they keep.
std::string Xmp(int orientation, int w, int h) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         " <rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
         "  xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
         "  tiff:Orientation=\"" + std::to_string(orientation) + "\" xmp:Rating=\"4\">\n"
         "  <exif:PixelXDimension>" + std::to_string(w) + "</exif:PixelXDimension>\n"
         "  <exif:PixelYDimension>" + std::to_string(h) + "</exif:PixelYDimension>\n"
         " </rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// A camera's portrait photograph: stored sideways (orientation 6), 4000 x 3000
// recorded, with a thumbnail, an XMP packet and a profile too large for one
// JPEG segment.
PictureMetadata CameraMetadata(int orientation = 6, std::size_t iccBytes = 70000) {
  PictureMetadata md;
  // Only the orientation, the recorded size and the thumbnail are set here; the other EXIF fields
  // come from the fixture's recipe.
  md.exif = MakeExif(test::ExifRecipe().Orientation(orientation).Pixels(4000, 3000).Thumbnail(kThumb));
  md.xmp = Xmp(orientation, 4000, 3000);
  // The default of 70000 bytes does not fit one JPEG segment, whose 16-bit length leaves at most
  // 65533 payload bytes, so the JPEG writers must split the profile.
  md.icc = MakeIccProfile(iccBytes);
  return md;
}

// Used by the PNG writers, which only write to a path, so their output can be compared as bytes.
Bytes ReadBack(const fs::path& p) { return ReadFileBytes(p.string()); }

// `png` tells WithoutMetadata whether to walk PNG chunks or JPEG segments; `write` returns the
// finished file's bytes.
struct Writer {
  const char* name;
  bool png;
  std::function<Bytes(const Bytes& store, const PictureMetadata& md)> write;
};

class PictureMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes from sharing or deleting each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("tav1-metadata-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The two PNG writers capture `this` for dir_ and reuse one file name each, so every call
  // overwrites the previous output before it is read back.
  std::vector<Writer> Writers() {
    return {
        {"JPEG", false, [](const Bytes& s, const PictureMetadata& md) { return EncodeJpeg(s, 90, false, md); }},
        {"progressive JPEG", false,
         [](const Bytes& s, const PictureMetadata& md) { return EncodeJpeg(s, 90, true, md); }},
        {"PNG through libpng", true,
         [this](const Bytes& s, const PictureMetadata& md) {
           WritePng((dir_ / "w.png").string(), s, {}, md);
           return ReadBack(dir_ / "w.png");
         }},
        {"PNG in strips", true,
         [this](const Bytes& s, const PictureMetadata& md) {
           WritePngParallel((dir_ / "p.png").string(), s, {}, 2, md);
           return ReadBack(dir_ / "p.png");
         }},
    };
  }
  fs::path dir_;
};

// The file with every APP1/APP2 segment (JPEG) or iCCP/eXIf/iTXt chunk (PNG) taken out.
Bytes WithoutMetadata(const Bytes& f, bool png) {
  // For a PNG, the 8-byte signature is kept and then each chunk is copied unless its type is one
  // of the three metadata types.
  Bytes out;
  if (png) {
    out.assign(f.begin(), f.begin() + 8);
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 + len bytes;
    // the walk stops once fewer than 12 bytes remain.
    for (std::size_t pos = 8; pos + 12 <= f.size();) {
      // Big-endian length, with the first byte widened before shifting by 24; bytes 00 00 01 0D
      // give 269, so that chunk spans 281 bytes.
      const std::size_t len = (std::size_t{f[pos]} << 24) | (f[pos + 1] << 16) | (f[pos + 2] << 8) | f[pos + 3];
      const std::string type(f.begin() + static_cast<std::ptrdiff_t>(pos + 4), f.begin() + static_cast<std::ptrdiff_t>(pos + 8));
      if (type != "iCCP" && type != "eXIf" && type != "iTXt")
        out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(pos), f.begin() + static_cast<std::ptrdiff_t>(pos + 12 + len));
      pos += 12 + len;
    }
    return out;
  }
  // For a JPEG, SOI is kept and marker segments are walked until the start of scan, since the
  // entropy-coded data after it carries no length and is copied whole.
  out.assign(f.begin(), f.begin() + 2);
  std::size_t pos = 2;
  while (pos + 4 <= f.size() && f[pos + 1] != 0xDA) {
    // The segment length counts its own two bytes but not the marker; 00 10 gives 16, so the
    // segment spans 18 bytes.
    const std::size_t len = (f[pos + 2] << 8) | f[pos + 3];
    // APP1 holds EXIF and XMP, and APP2 holds the ICC profile; every other segment is kept.
    if (f[pos + 1] != 0xE1 && f[pos + 1] != 0xE2)
      out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(pos), f.begin() + static_cast<std::ptrdiff_t>(pos + 2 + len));
    pos += 2 + len;
  }
  out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(pos), f.end());
  return out;
}

TEST_F(PictureMetadataTest, EachWriterCarriesTheBlocksAsTheSavedPictureHasThem) {
  const Bytes card = Card(40, 30);
  PictureMetadata md = CameraMetadata();
  MarkUpright(md);  // the pixels were turned upright when the photograph was opened
  // The writers are given md, but the reader must return this adjusted form, so each writer
  // applies the saved-picture rules itself.
  const PictureMetadata saved = ForSavedPicture(md, 40, 30);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const Bytes file = w.write(card, md);
    EXPECT_EQ(ReadPictureMetadata(file.data(), file.size()), saved);
    // Metadata only adds segments or chunks: the picture is encoded as without it.
    EXPECT_EQ(WithoutMetadata(file, w.png), w.write(card, {}));
    // The exiv2 checks run only when the test was built with exiv2; the reader comparison above
    // runs either way.
    if (!test::HaveExiv2()) continue;
    const test::Exiv2View v = test::ReadWithExiv2(file);
    EXPECT_EQ(v.exif.at("Exif.Photo.DateTimeOriginal"), "2024:05:17 06:42:10");
    EXPECT_EQ(v.exif.at("Exif.Image.Model"), "QM-7 Mark II");
    EXPECT_EQ(v.exif.at("Exif.Image.Orientation"), "1");
    EXPECT_EQ(v.exif.at("Exif.Photo.PixelXDimension"), "40");
    EXPECT_EQ(v.exif.at("Exif.Photo.PixelYDimension"), "30");
    // MarkUpright on orientation 6 removes the IFD1 thumbnail, as the edit test below checks for
    // every orientation.
    EXPECT_TRUE(v.thumbnail.empty()) << "the thumbnail showed the picture sideways";
    EXPECT_EQ(v.icc, md.icc);
    EXPECT_EQ(v.xmp.at("Xmp.tiff.Orientation"), "1");
    EXPECT_EQ(v.xmp.at("Xmp.exif.PixelXDimension"), "40");
    EXPECT_EQ(v.xmp.at("Xmp.xmp.Rating"), "4");
  }
}

// With orientation 1 nothing is turned, so the thumbnail survives every writer until DropThumbnail
// removes it, while the rest of EXIF stays.
TEST_F(PictureMetadataTest, TheThumbnailStaysUntilThePixelsAreTurnedOrShrunk) {
  if (!test::HaveExiv2()) GTEST_SKIP() << "built without exiv2";
  const Bytes card = Card(16, 12);
  PictureMetadata md = CameraMetadata(/*orientation=*/1);
  MarkUpright(md);  // already upright: nothing was turned
  for (const Writer& w : Writers()) {
    EXPECT_EQ(test::ReadWithExiv2(w.write(card, md)).thumbnail, kThumb) << w.name;
  }
  DropThumbnail(md);  // a quarter turn or a shrink
  for (const Writer& w : Writers()) {
    const test::Exiv2View v = test::ReadWithExiv2(w.write(card, md));
    EXPECT_TRUE(v.thumbnail.empty()) << w.name;
    EXPECT_EQ(v.exif.at("Exif.Image.Model"), "QM-7 Mark II") << w.name;
  }
}

TEST_F(PictureMetadataTest, ReadingAFileReadsOnlyWhatItNeedsAndFindsChunksAfterTheImageData) {
  const Bytes card = Card(24, 20);
  const PictureMetadata md = CameraMetadata(1, 3000);
  const PictureMetadata saved = ForSavedPicture(md, 24, 20);
  // A PNG whose eXIf follows IDAT, as the PNG extensions allow.
  Bytes png = EncodePngParallel(card, {}, 1, 0, md);
  Bytes moved;
  Bytes exifChunk;
  // Rebuilds the chunk list with eXIf held back and reinserted just before IEND; this relies on
  // the encoder writing eXIf earlier than IEND.
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::size_t len = (std::size_t{png[pos]} << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
    const Bytes chunk(png.begin() + static_cast<std::ptrdiff_t>(pos), png.begin() + static_cast<std::ptrdiff_t>(pos + 12 + len));
    if (std::string(chunk.begin() + 4, chunk.begin() + 8) == "eXIf")
      exifChunk = chunk;
    else if (std::string(chunk.begin() + 4, chunk.begin() + 8) == "IEND")
      moved.insert(moved.end(), exifChunk.begin(), exifChunk.end());
    // Every chunk except eXIf is copied in its original place; IEND is copied right after the held
    // eXIf.
    if (std::string(chunk.begin() + 4, chunk.begin() + 8) != "eXIf") moved.insert(moved.end(), chunk.begin(), chunk.end());
    pos += 12 + len;
  }
  // The signature is prepended last, because the walk above began after it.
  moved.insert(moved.begin(), png.begin(), png.begin() + 8);
  // Without an eXIf from the encoder, the moved file would match trivially.
  ASSERT_FALSE(exifChunk.empty());
  const Bytes jpeg = EncodeJpeg(card, 80, false, md);
  // Both files go through the path-based reader, which must still find the eXIf that now follows
  // the image data.
  for (const auto& [name, bytes] : {std::pair{"png.png", moved}, std::pair{"jpeg.jpg", jpeg}}) {
    const fs::path p = dir_ / name;
    WriteFileAtomic(p.string(), bytes.data(), bytes.size());
    EXPECT_EQ(ReadPictureMetadataFile(p.string()), saved) << name;
  }
  // An absent file yields empty metadata.
  EXPECT_TRUE(ReadPictureMetadataFile((dir_ / "missing.jpg").string()).empty());
}

// ----- damaged and hostile input -----

Bytes Be32(std::size_t v) {
  // Big-endian four bytes; 70000 gives 00 01 11 70.
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

Bytes PngChunkBytes(const char* type, const Bytes& data, bool goodCrc = true) {
  Bytes c = Be32(data.size());
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // The PNG CRC covers the type and data but not the length, hence the start at offset 4 and the
  // span of size + 4.
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(data.size() + 4)));
  // Flipping one bit makes the stored CRC disagree, so the reader must reject the chunk.
  if (!goodCrc) crc ^= 1;
  const Bytes crcBytes = Be32(crc);
  c.insert(c.end(), crcBytes.begin(), crcBytes.end());
  return c;
}

Bytes Zlib(const Bytes& raw) {
  // compressBound gives the largest possible output; n is then shrunk to the size compress2
  // actually wrote.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(n);
  compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(n);
  return z;
}

Bytes IccpData(const Bytes& profile, bool compress = true) {
  // iCCP data is a keyword, its NUL terminator and compression method 0, followed by the zlib
  // stream; with compress false the raw profile follows instead, which the reader must refuse.
  Bytes d = {'p', 'r', 'o', 'f', 0, 0};
  const Bytes z = compress ? Zlib(profile) : profile;
  d.insert(d.end(), z.begin(), z.end());
  return d;
}

Bytes XmpItxtData(const std::string& xmp) {
  // After the keyword, the five zero bytes are its terminator, the compression flag, the method,
  // and the empty language and translated-keyword fields with their terminators.
  const std::string head = std::string("XML:com.adobe.xmp") + '\0' + '\0' + '\0' + '\0' + '\0';
  Bytes d(head.begin(), head.end());
  d.insert(d.end(), xmp.begin(), xmp.end());
  return d;
}

// A PNG holding only metadata chunks between IHDR and IEND: enough for the reader.
Bytes PngOf(const std::vector<Bytes>& chunks) {
  Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // IHDR for a 1 x 1, 8-bit truecolour image; no IDAT follows, since the metadata reader does not
  // decode pixels.
  const Bytes ihdr = PngChunkBytes("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  f.insert(f.end(), ihdr.begin(), ihdr.end());
  for (const Bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
  const Bytes iend = PngChunkBytes("IEND", {});
  f.insert(f.end(), iend.begin(), iend.end());
  return f;
}

Bytes JpegSegmentBytes(int marker, const Bytes& payload) {
  // The length field counts its own two bytes plus the payload, but not the marker.
  Bytes s = {0xFF, static_cast<std::uint8_t>(marker), static_cast<std::uint8_t>((payload.size() + 2) >> 8),
             static_cast<std::uint8_t>(payload.size() + 2)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Bytes IccApp2(int seq, int count, const Bytes& part) {
  const std::string id = std::string("ICC_PROFILE") + '\0';
  // The ICC APP2 header, then a 1-based sequence number and the total chunk count, each one byte.
  Bytes p(id.begin(), id.end());
  p.push_back(static_cast<std::uint8_t>(seq));
  p.push_back(static_cast<std::uint8_t>(count));
  p.insert(p.end(), part.begin(), part.end());
  return JpegSegmentBytes(0xE2, p);
}

Bytes ExifApp1(const Bytes& exif) {
  Bytes p = {'E', 'x', 'i', 'f', 0, 0};
  p.insert(p.end(), exif.begin(), exif.end());
  return JpegSegmentBytes(0xE1, p);
}

// SOI, the segments, then the start of a scan, where the reader stops.
Bytes JpegOf(const std::vector<Bytes>& segments) {
  Bytes f = {0xFF, 0xD8};
  for (const Bytes& s : segments) f.insert(f.end(), s.begin(), s.end());
  // A start-of-scan segment with a length of 8 for one component, followed by two bytes standing
  // in for scan data.
  const Bytes sos = {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0x34};
  f.insert(f.end(), sos.begin(), sos.end());
  return f;
}

TEST(PictureMetadataReadTest, DamagedBlocksAreLeftOutAndTheOthersKept) {
  const Bytes exif = MakeExif(test::ExifRecipe().Orientation(6));
  const Bytes icc = MakeIccProfile(600);
  const Bytes iccp = IccpData(icc);
  const std::string xmp = Xmp(6, 10, 10);
  // The 600-byte profile is split into 250, 250 and 100 bytes for the three-chunk JPEG cases.
  const Bytes a(icc.begin(), icc.begin() + 250), b(icc.begin() + 250, icc.begin() + 500), c(icc.begin() + 500, icc.end());
  Bytes badTiff = exif;
  // Byte 4 lies in the TIFF header's IFD0 offset, so the structure points past its own end.
  badTiff[4] = 0xFF;  // IFD0 beyond the end
  const Bytes zeros(20u << 20, 0);  // inflates past the 16 MB limit from some 20 KB

  struct Case {
    const char* name;
    Bytes file;
    bool exif, xmp, icc;  // which blocks survive
  };
  // A block marked false here was either damaged or never present in that file, so each case also
  // checks that nothing is invented; a damaged ICC chunk set loses the whole profile, while the
  // segments around it still count.
  const std::vector<Case> cases = {
      {"PNG, all good", PngOf({PngChunkBytes("iCCP", IccpData(icc)), PngChunkBytes("eXIf", exif), PngChunkBytes("iTXt", XmpItxtData(xmp))}), true, true, true},
      {"PNG eXIf with a wrong CRC", PngOf({PngChunkBytes("iCCP", IccpData(icc)), PngChunkBytes("eXIf", exif, false), PngChunkBytes("iTXt", XmpItxtData(xmp))}), false, true, true},
      {"PNG eXIf that is no TIFF structure", PngOf({PngChunkBytes("eXIf", badTiff), PngChunkBytes("iTXt", XmpItxtData(xmp))}), false, true, false},
      {"PNG iCCP whose zlib data is cut", PngOf({PngChunkBytes("iCCP", Bytes(iccp.begin(), iccp.end() - 9)), PngChunkBytes("eXIf", exif)}), true, false, false},
      {"PNG iCCP not compressed", PngOf({PngChunkBytes("iCCP", IccpData(icc, false)), PngChunkBytes("eXIf", exif)}), true, false, false},
      {"PNG iCCP inflating past the limit", PngOf({PngChunkBytes("iCCP", IccpData(zeros)), PngChunkBytes("eXIf", exif)}), true, false, false},
      {"PNG iCCP of a grey profile", PngOf({PngChunkBytes("iCCP", IccpData(MakeIccProfile(600, "GRAY"))), PngChunkBytes("eXIf", exif)}), true, false, false},
      {"PNG iTXt of another keyword", PngOf({PngChunkBytes("iTXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0, 0, 0, 0, 'h', 'i'}), PngChunkBytes("eXIf", exif)}), true, false, false},
      {"PNG chunk length past the end", PngOf({PngChunkBytes("eXIf", exif), Bytes{0x7F, 0, 0, 0, 'i', 'C', 'C', 'P'}}), true, false, false},
      {"JPEG, profile in three chunks", JpegOf({ExifApp1(exif), IccApp2(1, 3, a), IccApp2(2, 3, b), IccApp2(3, 3, c)}), true, false, true},
      {"JPEG profile chunks out of order", JpegOf({IccApp2(3, 3, c), IccApp2(1, 3, a), ExifApp1(exif), IccApp2(2, 3, b)}), true, false, true},
      {"JPEG profile chunk missing", JpegOf({ExifApp1(exif), IccApp2(1, 3, a), IccApp2(3, 3, c)}), true, false, false},
      {"JPEG profile chunk repeated", JpegOf({IccApp2(1, 3, a), IccApp2(2, 3, b), IccApp2(2, 3, b), IccApp2(3, 3, c)}), false, false, false},
      {"JPEG profile chunk counts disagree", JpegOf({IccApp2(1, 3, a), IccApp2(2, 4, b), IccApp2(3, 3, c)}), false, false, false},
      {"JPEG profile chunk numbered 0", JpegOf({IccApp2(0, 1, icc)}), false, false, false},
      {"JPEG EXIF that is no TIFF structure", JpegOf({ExifApp1(badTiff), IccApp2(1, 1, icc)}), false, false, true},
      {"JPEG segment running past the end", [&] { Bytes f = JpegOf({ExifApp1(exif)}); f.erase(f.end() - 12, f.end()); f.insert(f.end(), {0xFF, 0xE2, 0xFF, 0xF0, 'I', 'C'}); return f; }(), true, false, false},
      {"XMP holding a NUL byte", JpegOf({JpegSegmentBytes(0xE1, [&] { std::string s = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta>" + '\0' + "</x:xmpmeta>"; return Bytes(s.begin(), s.end()); }())}), false, false, false},
      {"a BMP", Bytes{'B', 'M', 0, 0, 0, 0}, false, false, false},
  };
  // Each block must come back whole and equal to its source or be empty, never partly read.
  for (const Case& k : cases) {
    const PictureMetadata md = ReadPictureMetadata(k.file.data(), k.file.size());
    EXPECT_EQ(md.exif, k.exif ? exif : Bytes{}) << k.name;
    EXPECT_EQ(md.xmp, k.xmp ? xmp : std::string{}) << k.name;
    EXPECT_EQ(md.icc, k.icc ? icc : Bytes{}) << k.name;
  }
}

TEST(PictureMetadataReadTest, EveryTruncationOfAFileReadsSafely) {
  // A 400-byte profile keeps the files small, since every prefix length is read below.
  const PictureMetadata md = CameraMetadata(6, 400);
  const Bytes card = Card(6, 4);
  for (const Bytes& file : {EncodeJpeg(card, 70, false, md), EncodePngParallel(card, {}, 1, 0, md)}) {
    const PictureMetadata whole = ReadPictureMetadata(file.data(), file.size());
    // A non-empty profile in the full read shows that the prefixes are cut through real metadata.
    ASSERT_FALSE(whole.icc.empty());
    // Every length from 0 to one byte short of the file; a block cut anywhere must vanish rather
    // than come back shortened.
    for (std::size_t n = 0; n < file.size(); ++n) {
      const PictureMetadata part = ReadPictureMetadata(file.data(), n);
      EXPECT_TRUE(part.exif.empty() || part.exif == whole.exif) << n;
      EXPECT_TRUE(part.xmp.empty() || part.xmp == whole.xmp) << n;
      EXPECT_TRUE(part.icc.empty() || part.icc == whole.icc) << n;
    }
  }
}

TEST(PictureMetadataEditTest, UprightLoadingDropsTheThumbnailOnlyWhenThePixelsWereTurned) {
  // For each of the eight orientations, MarkUpright sets 1 in both EXIF and XMP, and the IFD1
  // thumbnail survives only when nothing was turned.
  for (int o = 1; o <= 8; ++o) {
    PictureMetadata md = CameraMetadata(o, 200);
    ASSERT_EQ(Orientation(md), o);
    MarkUpright(md);
    EXPECT_EQ(Orientation(md), 1);
    EXPECT_EQ(exif::HasIfd1(md.exif), o == 1) << o;
    EXPECT_NE(md.xmp.find("tiff:Orientation=\"1\""), std::string::npos) << o;
  }
}

TEST(PictureMetadataEditTest, XmpNumbersAreReplacedInAttributesAndElementsOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"<d tiff:Orientation=\"6\"/>", "<d tiff:Orientation=\"1\"/>"},
      {"<d\n tiff:Orientation = '8' />", "<d\n tiff:Orientation = '1' />"},
      {"<tiff:Orientation>6</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
      {"<tiff:Orientation> 3 </tiff:Orientation>", "<tiff:Orientation> 1 </tiff:Orientation>"},
      {"<d tiff:OrientationX=\"6\" x:tiff:Orientation=\"6\"/>", "<d tiff:OrientationX=\"6\" x:tiff:Orientation=\"6\"/>"},
      {"<d tiff:Orientation=\"six\"/>", "<d tiff:Orientation=\"six\"/>"},
      {"<d tiff:Orientation=\"\"/>", "<d tiff:Orientation=\"\"/>"},
      {"<a tiff:Orientation=\"2\"/><b tiff:Orientation=\"4\"/>", "<a tiff:Orientation=\"1\"/><b tiff:Orientation=\"1\"/>"},
      {"<d tiff:Orientation=\"6", "<d tiff:Orientation=\"6"},
      {"tiff:Orientation", "tiff:Orientation"},
  };
  // Only an exact name followed by a numeric attribute value (either quote, spaces around =) or
  // numeric element text is rewritten, keeping any padding, and each occurrence is rewritten;
  // longer or prefixed names, non-numeric, empty or unterminated values and bare text stay as they
  // were.
  for (const Case& c : cases) EXPECT_EQ(ReplaceXmpNumber(c.in, "tiff:Orientation", 1), c.out) << c.in;
  EXPECT_EQ(ReplaceXmpNumber("<exif:PixelXDimension>4000</exif:PixelXDimension>", "exif:PixelXDimension", 750),
            "<exif:PixelXDimension>750</exif:PixelXDimension>");
}

TEST(PictureMetadataReadTest, CorpusFilesReadTheSameFromTheFileAsFromTheirBytes) {
  // The corpus path comes from a build-time definition; without a manifest there, the test is
  // skipped.
  const fs::path root = TAV1_CORPUS_DIR;
  std::ifstream manifest(root / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << root;
  std::string line;
  // The first manifest line is a header.
  std::getline(manifest, line);
  int withMetadata = 0;
  while (std::getline(manifest, line)) {
    const fs::path file = root / line.substr(0, line.find('\t'));
    // Four characters are taken, so the three-letter PNG name matches only together with the tab
    // that follows it.
    const std::string format = line.substr(line.find('\t') + 1, 4);
    if (format != "JPEG" && format != "PNG\t") continue;
    const Bytes bytes = ReadFileBytes(file.string());
    const PictureMetadata md = ReadPictureMetadata(bytes.data(), bytes.size());
    // The file reader reads only what it needs, yet must agree with reading all the bytes.
    EXPECT_EQ(ReadPictureMetadataFile(file.string()), md) << file;
    if (!md.empty()) ++withMetadata;
  }
  // At least one corpus file must carry metadata, so the comparisons are not all between empty
  // results.
  EXPECT_GT(withMetadata, 0);
}

}  // namespace
}  // namespace tav1
