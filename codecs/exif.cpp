#include "codecs/exif.h"

#include <cstring>
#include <optional>

namespace tav1::exif {
namespace {

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kIfdType = 13;  // a LONG that points to an IFD
constexpr std::size_t kEntryBytes = 12;

// A view of the block that knows its byte order; every access is bounds-checked
// by the caller through Fits(). Writing needs the non-const constructor.
class Tiff {
 public:
  explicit Tiff(const std::vector<std::uint8_t>& b) : b_(b.data()), size_(b.size()) {}
  explicit Tiff(std::vector<std::uint8_t>& b) : b_(b.data()), w_(b.data()), size_(b.size()) {}

  // Byte order and IFD0's offset; false for anything that is not a TIFF header.
  bool ReadHeader() {
    if (size_ < 8) return false;
    if (b_[0] == 'I' && b_[1] == 'I')
      little_ = true;
    else if (b_[0] == 'M' && b_[1] == 'M')
      little_ = false;
    else
      return false;
    if (U16(2) != 42) return false;
    ifd0_ = U32(4);
    return DirectoryFits(ifd0_);
  }
  std::uint32_t Ifd0() const { return ifd0_; }

  bool Fits(std::uint64_t offset, std::uint64_t n) const { return offset <= size_ && n <= size_ - offset; }

  std::uint16_t U16(std::size_t at) const {
    return little_ ? static_cast<std::uint16_t>(b_[at] | (b_[at + 1] << 8))
                   : static_cast<std::uint16_t>((b_[at] << 8) | b_[at + 1]);
  }
  std::uint32_t U32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t byte = b_[at + (little_ ? 3 - i : i)];
      v = (v << 8) | byte;
    }
    return v;
  }
  void Put16(std::size_t at, std::uint16_t v) {
    w_[at + (little_ ? 0 : 1)] = static_cast<std::uint8_t>(v);
    w_[at + (little_ ? 1 : 0)] = static_cast<std::uint8_t>(v >> 8);
  }
  void Put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w_[at + (little_ ? i : 3 - i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }

  // The entry count and the entries of the directory at `offset` lie inside
  // the block. The next-IFD offset after them may be missing (some writers
  // end the last directory there); NextIfd then reads 0.
  bool DirectoryFits(std::uint64_t offset) const {
    if (offset < 8 || !Fits(offset, 2)) return false;
    return Fits(offset + 2, std::uint64_t{U16(static_cast<std::size_t>(offset))} * kEntryBytes);
  }
  std::size_t EntryCount(std::uint32_t dir) const { return U16(dir); }
  std::size_t NextIfdAt(std::uint32_t dir) const { return dir + 2 + EntryCount(dir) * kEntryBytes; }
  std::uint32_t NextIfd(std::uint32_t dir) const {
    const std::size_t at = NextIfdAt(dir);
    return Fits(at, 4) ? U32(at) : 0;
  }

  // Offset of the entry with `tag` in the directory at `dir`, if any.
  std::optional<std::size_t> Find(std::uint32_t dir, std::uint16_t tag) const {
    const std::size_t n = EntryCount(dir);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t e = dir + 2 + i * kEntryBytes;
      if (U16(e) == tag) return e;
    }
    return std::nullopt;
  }
  std::uint16_t Type(std::size_t entry) const { return U16(entry + 2); }
  std::uint32_t Count(std::size_t entry) const { return U32(entry + 4); }

  // A single SHORT or LONG held in the entry itself.
  std::optional<std::uint32_t> SmallNumber(std::size_t entry) const {
    if (Count(entry) != 1) return std::nullopt;
    if (Type(entry) == kShort) return U16(entry + 8);
    if (Type(entry) == kLong || Type(entry) == kIfdType) return U32(entry + 8);
    return std::nullopt;
  }
  bool SetSmallNumber(std::size_t entry, std::uint32_t v) {
    if (Count(entry) != 1) return false;
    if (Type(entry) == kShort) {
      if (v > 0xFFFF) return false;
      Put16(entry + 8, static_cast<std::uint16_t>(v));
      return true;
    }
    if (Type(entry) == kLong) {
      Put32(entry + 8, v);
      return true;
    }
    return false;
  }

  // The Exif IFD's offset when IFD0 links to one whose directory fits.
  std::optional<std::uint32_t> ExifIfd() const {
    const auto e = Find(ifd0_, kTagExifIfd);
    if (!e) return std::nullopt;
    const auto off = SmallNumber(*e);
    if (!off || !DirectoryFits(*off)) return std::nullopt;
    return *off;
  }

  void Zero(std::uint64_t offset, std::uint64_t n) {
    if (Fits(offset, n)) std::memset(w_ + offset, 0, static_cast<std::size_t>(n));
  }

 private:
  const std::uint8_t* b_;
  std::uint8_t* w_ = nullptr;
  std::size_t size_;
  bool little_ = true;
  std::uint32_t ifd0_ = 0;
};

// Sets the tag in `dir` when it is present; false only for a value it cannot hold.
bool SetIfPresent(Tiff& t, std::uint32_t dir, std::uint16_t tag, std::uint32_t value) {
  const auto e = t.Find(dir, tag);
  if (!e) return true;
  return t.SetSmallNumber(*e, value);
}

}  // namespace

bool IsReadable(const std::vector<std::uint8_t>& block) {
  Tiff t(block);
  return t.ReadHeader();
}

int Orientation(const std::vector<std::uint8_t>& block) {
  Tiff t(block);
  if (!t.ReadHeader()) return 1;
  const auto e = t.Find(t.Ifd0(), kTagOrientation);
  if (!e) return 1;
  const auto v = t.SmallNumber(*e);
  return v && *v >= 1 && *v <= 8 ? static_cast<int>(*v) : 1;
}

bool SetOrientation(std::vector<std::uint8_t>& block, int value) {
  Tiff t(block);
  if (!t.ReadHeader() || value < 1 || value > 8) return false;
  return SetIfPresent(t, t.Ifd0(), kTagOrientation, static_cast<std::uint32_t>(value));
}

bool SetPixelDimensions(std::vector<std::uint8_t>& block, int width, int height) {
  Tiff t(block);
  if (!t.ReadHeader() || width < 0 || height < 0) return false;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  if (!SetIfPresent(t, t.Ifd0(), kTagImageWidth, w) || !SetIfPresent(t, t.Ifd0(), kTagImageLength, h))
    return false;
  if (const auto exifIfd = t.ExifIfd()) {
    if (!SetIfPresent(t, *exifIfd, kTagPixelXDimension, w) || !SetIfPresent(t, *exifIfd, kTagPixelYDimension, h))
      return false;
  }
  return true;
}

bool HasIfd1(const std::vector<std::uint8_t>& block) {
  Tiff t(block);
  return t.ReadHeader() && t.NextIfd(t.Ifd0()) != 0;
}

bool DropThumbnail(std::vector<std::uint8_t>& block) {
  Tiff t(block);
  if (!t.ReadHeader()) return false;
  const std::size_t link = t.NextIfdAt(t.Ifd0());
  if (!t.Fits(link, 4)) return true;  // no next-IFD field: no IFD1
  const std::uint32_t ifd1 = t.U32(link);
  if (ifd1 == 0) return true;
  t.Put32(link, 0);
  if (!t.DirectoryFits(ifd1)) return true;  // a dangling link: unlinking was all there was to do
  // The thumbnail's bytes first, while IFD1's entries can still be read.
  const auto off = t.Find(ifd1, kTagThumbnailOffset);
  const auto len = t.Find(ifd1, kTagThumbnailLength);
  if (off && len) {
    const auto o = t.SmallNumber(*off);
    const auto n = t.SmallNumber(*len);
    if (o && n) t.Zero(*o, *n);
  }
  const std::size_t dirBytes = 2 + t.EntryCount(ifd1) * kEntryBytes + 4;
  t.Zero(ifd1, t.Fits(ifd1, dirBytes) ? dirBytes : dirBytes - 4);
  return true;
}

}  // namespace tav1::exif
