// What a photograph carries besides its pixels: the EXIF block (capture date,
// camera, exposure, orientation), the XMP packet and the ICC colour profile.
// Read from the JPEG or PNG file a picture was opened from, kept beside the
// working image, and written into the JPEG and PNG files saved from it.
//
// Metadata is never a reason to refuse a picture or a save: reading does not
// fail, it leaves out each block that is damaged, too large, or of a kind the
// saved 24-bit RGB pixels cannot carry (an ICC profile for grey or CMYK data),
// and keeps the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tav1 {

struct PictureMetadata {
  // The EXIF TIFF structure ("II*\0..." or "MM\0*..."), without the
  // "Exif\0\0" that a JPEG APP1 segment puts in front of it.
  std::vector<std::uint8_t> exif;
  // The XMP packet (UTF-8 XML). The extension parts of a JPEG's extended XMP
  // are not kept.
  std::string xmp;
  // A whole ICC profile whose data colour space is RGB.
  std::vector<std::uint8_t> icc;

  bool empty() const { return exif.empty() && xmp.empty() && icc.empty(); }
  bool operator==(const PictureMetadata&) const = default;
};

// Limit of each block; larger ones are left out (a JPEG cannot carry an EXIF
// block or a plain XMP packet above 64 KB anyway, nor a profile above 16 MB).
inline constexpr std::size_t kMaxMetadataBlock = std::size_t{16} << 20;

// From the bytes of a JPEG or PNG file, told apart by their signatures; any
// other bytes give empty metadata. A JPEG is read up to its first scan; a PNG
// chunk by chunk to IEND (eXIf and iTXt may follow the image data), and only
// chunks whose CRC is right are used.
PictureMetadata ReadPictureMetadata(const std::uint8_t* data, std::size_t size);
// The same from a file, reading only the segments and chunk headers it needs
// (the image data is skipped, never read). An unreadable file gives empty metadata.
PictureMetadata ReadPictureMetadataFile(const std::string& path);
// The same from a regular file already open for decoding, read with pread:
// the descriptor's position is left where it was, so a decoder reading from
// it is not disturbed. Anything else (a pipe, a bad descriptor) gives empty
// metadata.
PictureMetadata ReadPictureMetadataFd(int fd);

// The EXIF orientation, 1..8 (1: stored upright; also when there is none).
int Orientation(const PictureMetadata& md);

// After the pixels were turned upright (core/state/orient.h): the stored
// orientation becomes 1 and, when the pixels were actually turned, the
// embedded thumbnail, still in the camera's orientation, is dropped.
void MarkUpright(PictureMetadata& md);
// After a quarter turn or a shrink: the embedded thumbnail no longer shows the
// picture and is dropped.
void DropThumbnail(PictureMetadata& md);
// What the JPEG and PNG writers store: orientation 1 (the saved pixels are
// always upright) and the pixel dimensions of the saved picture, in the EXIF
// block and the XMP packet where they have such values. An EXIF block that
// cannot be edited is left out.
PictureMetadata ForSavedPicture(const PictureMetadata& md, int width, int height);

// The XMP packet with the text values of `property` ("tiff:Orientation",
// "exif:PixelXDimension", ...) replaced by `value`, both as an attribute
// (property="6") and as an element (<property>6</property>); values that are
// not plain decimal numbers are left as they are.
std::string ReplaceXmpNumber(const std::string& xmp, const std::string& property, long value);

// ----- the blocks as the writers put them into a file -----

// A JPEG APP segment's payload ("Exif\0\0" + EXIF; the XMP namespace URI,
// a NUL and the packet). ICC profiles are written by libjpeg itself
// (jpeg_write_icc_profile), which splits them into APP2 chunks.
struct JpegSegment {
  int marker = 0;  // JPEG_APP0 + n
  std::vector<std::uint8_t> payload;
};
// Segments for the EXIF block and the XMP packet, each left out when it does
// not fit one segment.
std::vector<JpegSegment> JpegMetadataSegments(const PictureMetadata& md);

// A PNG chunk's type and data (length and CRC are the writer's).
struct PngChunk {
  char type[5] = {};
  std::vector<std::uint8_t> data;
};
// iCCP (profile name "ICC profile", zlib level 9), eXIf, and iTXt
// "XML:com.adobe.xmp" (uncompressed, as XMP asks), in that order; to be
// written after IHDR and before PLTE and IDAT.
std::vector<PngChunk> PngMetadataChunks(const PictureMetadata& md);

}  // namespace tav1
