// Metadata of an opened picture: the bytes read as a JPEG or PNG file's
// metadata and, whole, as an EXIF block; then every edit the editor makes and
// the blocks as the writers would store them. PNG chunk CRCs are made right
// first (see png_crc.h), so chunks reach the parsers behind the CRC check.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/exif.h"
#include "codecs/picture_metadata.h"
#include "fuzz/png_crc.h"

namespace {

void Exercise(tav1::PictureMetadata md) {
  using namespace tav1;
  const int o = Orientation(md);
  if (o < 1 || o > 8) std::abort();
  MarkUpright(md);
  // An upright picture's block either reads 1 or was dropped as uneditable.
  if (Orientation(md) != 1) std::abort();
  DropThumbnail(md);
  if (!md.exif.empty() && exif::HasIfd1(md.exif)) std::abort();
  const PictureMetadata saved = ForSavedPicture(md, 4000, 3000);
  (void)JpegMetadataSegments(saved);
  (void)PngMetadataChunks(saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tav1;
  std::vector<std::uint8_t> bytes(data, data + size);
  tav1::fuzz::FixPngCrcs(bytes);
  Exercise(ReadPictureMetadata(bytes.data(), bytes.size()));
  PictureMetadata raw;
  raw.exif.assign(data, data + size);
  if (!exif::IsReadable(raw.exif)) raw.exif.clear();
  Exercise(raw);
  return 0;
}
