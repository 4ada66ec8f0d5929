// EXIF blocks and ICC profiles made in the tests, laid out as cameras and
// editors lay them out: TIFF header, IFD0 (model, orientation, link to the
// Exif IFD), the Exif IFD (capture date, pixel dimensions), then IFD1 with a
// JPEG thumbnail at the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tav1::test {

using Bytes = std::vector<std::uint8_t>;

struct ExifRecipe {
  bool littleEndian = true;
  int orientation = 1;  // 0: no orientation tag
  std::string model = "QM-7 Mark II";
  std::string dateTimeOriginal = "2024:05:17 06:42:10";
  int pixelX = 64, pixelY = 48;  // 0: no dimension tags
  bool dimensionsAsShort = false;  // SHORT instead of LONG
  Bytes thumbnail;                 // empty: no IFD1

  ExifRecipe& BigEndian(bool big = true) { littleEndian = !big; return *this; }
  ExifRecipe& Orientation(int o) { orientation = o; return *this; }
  ExifRecipe& Pixels(int x, int y) { pixelX = x; pixelY = y; return *this; }
  ExifRecipe& ShortDimensions(bool s = true) { dimensionsAsShort = s; return *this; }
  ExifRecipe& Thumbnail(const Bytes& t) { thumbnail = t; return *this; }
};

// Appends directories and data to a TIFF structure in one byte order.
class TiffWriter {
 public:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
    std::uint32_t count;
    Bytes value;  // already in the block's byte order
  };

  explicit TiffWriter(bool little) : little_(little) {
    const std::uint8_t order = little ? 'I' : 'M';
    b_ = {order, order, 0, 0, 0, 0, 0, 0};
    Patch16(2, 42);
    Patch32(4, 8);  // IFD0 follows the header
  }
  Bytes U16(std::uint32_t v) const {
    return little_ ? Bytes{std::uint8_t(v), std::uint8_t(v >> 8)} : Bytes{std::uint8_t(v >> 8), std::uint8_t(v)};
  }
  Bytes U32(std::uint32_t v) const {
    Bytes b(4);
    for (int i = 0; i < 4; ++i) b[little_ ? i : 3 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  }
  Entry Short(std::uint16_t tag, std::uint32_t v) const {
    Bytes b = U16(v);
    b.resize(4, 0);
    return {tag, 3, 1, b};
  }
  Entry Long(std::uint16_t tag, std::uint32_t v) const { return {tag, 4, 1, U32(v)}; }
  static Entry Ascii(std::uint16_t tag, const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(b.size()), b};
  }

  std::uint32_t Append(const Bytes& data) {
    const auto at = static_cast<std::uint32_t>(b_.size());
    b_.insert(b_.end(), data.begin(), data.end());
    if (b_.size() % 2 != 0) b_.push_back(0);  // TIFF values start on word boundaries
    return at;
  }
  // Appends a directory (next-IFD offset 0) and, after it, the values that do
  // not fit in an entry. Returns the directory's offset.
  std::uint32_t AddIfd(const std::vector<Entry>& entries) {
    const auto at = static_cast<std::uint32_t>(b_.size());
    std::uint32_t data = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    Bytes dir = U16(static_cast<std::uint32_t>(entries.size()));
    Bytes tail;
    for (const Entry& e : entries) {
      for (const Bytes& part : {U16(e.tag), U16(e.type), U32(e.count)}) dir.insert(dir.end(), part.begin(), part.end());
      if (e.value.size() <= 4) {
        Bytes v = e.value;
        v.resize(4, 0);
        dir.insert(dir.end(), v.begin(), v.end());
      } else {
        const Bytes off = U32(data + static_cast<std::uint32_t>(tail.size()));
        dir.insert(dir.end(), off.begin(), off.end());
        tail.insert(tail.end(), e.value.begin(), e.value.end());
        if (tail.size() % 2 != 0) tail.push_back(0);
      }
    }
    const Bytes next = U32(0);
    dir.insert(dir.end(), next.begin(), next.end());
    Append(dir);
    Append(tail);
    return at;
  }
  // Offset of the value field of entry `index` of the directory at `ifd`, and of its next-IFD field.
  static std::uint32_t ValueAt(std::uint32_t ifd, int index) { return ifd + 2 + 12 * index + 8; }
  std::uint32_t NextAt(std::uint32_t ifd) const { return ifd + 2 + 12 * Count(ifd); }
  std::uint32_t Count(std::uint32_t ifd) const {
    return little_ ? b_[ifd] | (b_[ifd + 1] << 8) : (b_[ifd] << 8) | b_[ifd + 1];
  }
  void Patch16(std::uint32_t at, std::uint32_t v) {
    const Bytes b = U16(v);
    std::memcpy(b_.data() + at, b.data(), 2);
  }
  void Patch32(std::uint32_t at, std::uint32_t v) {
    const Bytes b = U32(v);
    std::memcpy(b_.data() + at, b.data(), 4);
  }
  const Bytes& bytes() const { return b_; }

 private:
  bool little_;
  Bytes b_;
};

inline Bytes MakeExif(const ExifRecipe& r) {
  TiffWriter t(r.littleEndian);
  std::vector<TiffWriter::Entry> ifd0 = {TiffWriter::Ascii(0x0110, r.model)};
  if (r.orientation != 0) ifd0.push_back(t.Short(0x0112, static_cast<std::uint32_t>(r.orientation)));
  ifd0.push_back(t.Long(0x8769, 0));  // patched below
  const std::uint32_t ifd0At = t.AddIfd(ifd0);
  std::vector<TiffWriter::Entry> exifIfd = {TiffWriter::Ascii(0x9003, r.dateTimeOriginal)};
  if (r.pixelX > 0) {
    for (auto [tag, v] : {std::pair{0xA002, r.pixelX}, std::pair{0xA003, r.pixelY}})
      exifIfd.push_back(r.dimensionsAsShort ? t.Short(static_cast<std::uint16_t>(tag), static_cast<std::uint32_t>(v))
                                            : t.Long(static_cast<std::uint16_t>(tag), static_cast<std::uint32_t>(v)));
  }
  const std::uint32_t exifAt = t.AddIfd(exifIfd);
  t.Patch32(TiffWriter::ValueAt(ifd0At, static_cast<int>(ifd0.size()) - 1), exifAt);
  if (!r.thumbnail.empty()) {
    const std::uint32_t ifd1At = t.AddIfd({t.Short(0x0103, 6), t.Long(0x0201, 0),
                                           t.Long(0x0202, static_cast<std::uint32_t>(r.thumbnail.size()))});
    const std::uint32_t thumbAt = t.Append(r.thumbnail);
    t.Patch32(TiffWriter::ValueAt(ifd1At, 1), thumbAt);
    t.Patch32(t.NextAt(ifd0At), ifd1At);
  }
  return t.bytes();
}

// A structurally valid ICC profile header of `size` bytes for data in
// `colourSpace` ("RGB ", "GRAY", "CMYK"), no tags, a recognisable body.
inline Bytes MakeIccProfile(std::size_t size, const char* colourSpace = "RGB ") {
  Bytes p(size, 0);
  for (int i = 0; i < 4; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  std::memcpy(p.data() + 4, "lcms", 4);
  p[8] = 4;  // version 4.3
  p[9] = 0x30;
  std::memcpy(p.data() + 12, "mntr", 4);
  std::memcpy(p.data() + 16, colourSpace, 4);
  std::memcpy(p.data() + 20, "XYZ ", 4);
  std::memcpy(p.data() + 36, "acsp", 4);
  for (std::size_t i = 132; i < size; ++i) p[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return p;
}

}  // namespace tav1::test
