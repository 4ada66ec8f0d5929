// Reading and editing an EXIF block in place: the orientation, the pixel
// dimensions and the embedded thumbnail, nothing else.
//
// The block is the TIFF structure a camera writes ("II*\0" or "MM\0*", then
// IFD0 with its Exif sub-IFD, then IFD1 for the thumbnail), without the
// "Exif\0\0" prefix of a JPEG APP1 segment. Edits overwrite values where they
// already stand and never move a byte, so offsets inside the block (maker
// notes keep private ones) stay valid; a tag that is absent is not added.
// Every read is checked against the block's length: a block that does not
// hold what it claims is reported unreadable and is to be dropped whole.
#pragma once

#include <cstdint>
#include <vector>

namespace tav1::exif {

// Tags this module reads or writes.
inline constexpr std::uint16_t kTagImageWidth = 0x0100;   // IFD0 (rare in photographs)
inline constexpr std::uint16_t kTagImageLength = 0x0101;  // IFD0
inline constexpr std::uint16_t kTagOrientation = 0x0112;  // IFD0, 1..8
inline constexpr std::uint16_t kTagExifIfd = 0x8769;      // IFD0: offset of the Exif IFD
inline constexpr std::uint16_t kTagPixelXDimension = 0xA002;  // Exif IFD
inline constexpr std::uint16_t kTagPixelYDimension = 0xA003;  // Exif IFD
inline constexpr std::uint16_t kTagThumbnailOffset = 0x0201;  // IFD1: JPEGInterchangeFormat
inline constexpr std::uint16_t kTagThumbnailLength = 0x0202;  // IFD1: JPEGInterchangeFormatLength

// The TIFF header is valid and IFD0's directory lies inside the block.
bool IsReadable(const std::vector<std::uint8_t>& block);

// The orientation tag, 1..8. 1 when the tag is absent, holds another value,
// or the block is unreadable: such pictures are shown as stored.
int Orientation(const std::vector<std::uint8_t>& block);

// Each edit returns false when the block is unreadable or a value it would
// write lies outside the block; the block may then be half edited and must be
// dropped. A tag that is absent is not an error.
//
// Orientation := value (only an existing tag is changed).
bool SetOrientation(std::vector<std::uint8_t>& block, int value);
// PixelXDimension/PixelYDimension of the Exif IFD and ImageWidth/ImageLength
// of IFD0 := width, height, where present as one SHORT or LONG. A SHORT tag
// that cannot hold the value is an error.
bool SetPixelDimensions(std::vector<std::uint8_t>& block, int width, int height);
// Unlinks IFD1 (IFD0's next-IFD offset := 0), so no reader finds the
// thumbnail, and zeroes IFD1's directory and its JPEG thumbnail's bytes, so
// the stale picture does not linger in the file. True when there is no IFD1.
bool DropThumbnail(std::vector<std::uint8_t>& block);
// IFD0 links to an IFD1 (usually the thumbnail's directory).
bool HasIfd1(const std::vector<std::uint8_t>& block);

}  // namespace tav1::exif
