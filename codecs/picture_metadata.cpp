/*
 * Pulls EXIF, XMP and ICC blocks out of JPEG or PNG bytes, held in memory or behind a descriptor,
 * and rewrites them for a saved picture. Read checks the signature, hands a Source to ReadJpeg or
 * ReadPng, drops any block above kMaxMetadataBlock and runs Screen, so all three public readers
 * return blocks that passed the same checks. They return empty metadata when the input cannot be
 * opened. ForSavedPicture and MarkUpright reset orientation and dimensions in EXIF and XMP,
 * dropping an EXIF block whose edit fails. JpegMetadataSegments and PngMetadataChunks then wrap
 * the blocks in each container's framing.
 */
#include "codecs/picture_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "codecs/exif.h"
#include "codecs/file_io.h"

namespace tav1 {
namespace {

// ----------------------------------------------------------------- sources

// Random access to the file's bytes; Read fails rather than return fewer bytes.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t Size() const = 0;
  virtual bool Read(std::uint64_t offset, void* out, std::size_t n) const = 0;
  // Sizes out to exactly n first, so one buffer can be reused for payloads of different lengths.
  bool Read(std::uint64_t offset, std::vector<std::uint8_t>& out, std::size_t n) const {
    out.resize(n);
    return Read(offset, out.data(), n);
  }
};

class MemorySource : public Source {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* out, std::size_t n) const override {
    // Tested as n > size_ - offset rather than offset + n > size_, so a huge n cannot wrap around;
    // offset is checked first so the subtraction cannot underflow. Example: with size 10, offset 8
    // and n 3 the read fails, while n 2 succeeds.
    if (offset > size_ || n > size_ - offset) return false;
    if (n > 0) std::memcpy(out, data_ + offset, n);
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// Reads an open descriptor with pread, so its file position (a decoder's)
// is neither used nor moved.
class DescriptorSource : public Source {
 public:
  DescriptorSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* out, std::size_t n) const override {
    // Bounded by the size given at construction, not by the file's current length.
    if (offset > size_ || n > size_ - offset) return false;
    auto* p = static_cast<std::uint8_t*>(out);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      // A return of 0 (end of file) or -1 (error) fails the whole read, since Read never hands
      // back fewer bytes than asked.
      if (got <= 0) return false;
      p += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool StartsWith(const std::vector<std::uint8_t>& b, const char* prefix, std::size_t n) {
  return b.size() >= n && std::memcmp(b.data(), prefix, n) == 0;
}

// zlib data inflated; false when it is broken or would exceed the block limit.
bool Inflate(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(n);
  out.clear();
  // Output comes through this 32 KiB buffer, so the limit can be checked before out grows.
  std::uint8_t buf[1 << 15];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const std::size_t got = sizeof buf - z.avail_out;
    // Checked before appending, so out never exceeds kMaxMetadataBlock; Z_MEM_ERROR here only ends
    // the loop with a false result.
    if (out.size() + got > kMaxMetadataBlock) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), buf, buf + got);
    // With no input left and no output made, inflate cannot finish the stream; the forced error
    // ends the loop instead of spinning forever.
    if (rc == Z_OK && got == 0 && z.avail_in == 0) rc = Z_DATA_ERROR;  // input ended inside the stream
  }
  inflateEnd(&z);
  // Only a complete stream counts; input left after its end is ignored.
  return rc == Z_STREAM_END;
}

// ----------------------------------------------------------------- checks

// An ICC profile that describes RGB data and whose header states its own length.
bool IsRgbProfile(const std::vector<std::uint8_t>& p) {
  // The length at offset 0 must equal the vector's size, so a profile cut short or padded out is
  // refused.
  return p.size() >= 132 && Be32(p.data()) == p.size() && std::memcmp(p.data() + 36, "acsp", 4) == 0 &&
         std::memcmp(p.data() + 16, "RGB ", 4) == 0;
}

// Keeps each block only when it is usable on its own.
void Screen(PictureMetadata& md) {
  // Each block is judged on its own; dropping one leaves the others.
  if (!md.exif.empty() && !exif::IsReadable(md.exif)) {
    std::fprintf(stderr, "tav1: EXIF data left out: not a readable TIFF structure\n");
    md.exif.clear();
  }
  while (!md.xmp.empty() && md.xmp.back() == '\0') md.xmp.pop_back();
  // Trailing NULs were trimmed just above, so only a NUL inside the text drops the packet.
  if (md.xmp.find('\0') != std::string::npos) {
    std::fprintf(stderr, "tav1: XMP packet left out: it holds NUL bytes\n");
    md.xmp.clear();
  }
  if (!md.icc.empty() && !IsRgbProfile(md.icc)) {
    std::fprintf(stderr, "tav1: ICC profile left out: not a complete profile for RGB data\n");
    md.icc.clear();
  }
}

// ----------------------------------------------------------------- JPEG

constexpr char kExifId[] = "Exif\0";  // then one pad byte
// "Exif", its NUL and the array's terminator as the pad byte. Matching compares only 5 bytes, so
// the pad byte's value is not checked.
constexpr std::size_t kExifIdBytes = 6;
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";  // then a NUL
// sizeof counts the terminator, so matching also demands the NUL after the namespace.
constexpr std::size_t kXmpIdBytes = sizeof kXmpId;          // with the NUL
constexpr char kIccId[] = "ICC_PROFILE";                    // then a NUL, sequence number, count
// "ICC_PROFILE" and its NUL (12 bytes), then the sequence number and count: 14 bytes before the
// profile data.
constexpr std::size_t kIccIdBytes = sizeof kIccId + 2;
// No real file has more segments before its first scan; the bound only keeps
// a file of empty segments from being walked for long.
constexpr int kMaxJpegSegments = 1 << 16;

// Walks the marker segments up to the first scan, reading payloads only for APP1 and APP2. The
// first EXIF and first XMP are kept; ICC chunks are gathered by sequence number.
PictureMetadata ReadJpeg(const Source& src) {
  PictureMetadata md;
  std::map<int, std::vector<std::uint8_t>> iccChunks;  // sequence number -> data
  int iccCount = -1;
  bool iccBroken = false;
  std::uint64_t pos = 2;  // after SOI
  std::vector<std::uint8_t> payload;
  for (int segments = 0; segments < kMaxJpegSegments; ++segments) {
    std::uint8_t m[2];
    // Anything but 0xFF where a marker should start ends the walk; blocks already found are kept.
    if (!src.Read(pos, m, 2) || m[0] != 0xFF) break;
    // Advances one byte, so the next 0xFF is read as the start of the marker; each fill byte
    // counts against kMaxJpegSegments.
    if (m[1] == 0xFF) {  // fill byte before a marker
      ++pos;
      continue;
    }
    const int marker = m[1];
    pos += 2;
    if (marker == 0xDA || marker == 0xD9) break;  // first scan, or the end
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows
    std::uint8_t lenBytes[2];
    if (!src.Read(pos, lenBytes, 2)) break;
    // The length counts its own two bytes. Example: len 16 gives 14 payload bytes at pos + 2, and
    // the next marker at pos + 16.
    const std::size_t len = static_cast<std::size_t>((lenBytes[0] << 8) | lenBytes[1]);
    if (len < 2) break;
    const std::uint64_t at = pos + 2;
    const std::size_t n = len - 2;
    // pos moves on before the payload is read, so segments that are skipped cost only the 2-byte
    // length read.
    pos += len;
    if (marker != 0xE1 && marker != 0xE2) continue;
    if (!src.Read(at, payload, n)) break;
    // n > kExifIdBytes ensures the kept EXIF block is not empty.
    if (marker == 0xE1 && md.exif.empty() && StartsWith(payload, kExifId, 5) && n > kExifIdBytes) {
      md.exif.assign(payload.begin() + kExifIdBytes, payload.end());
    } else if (marker == 0xE1 && md.xmp.empty() && StartsWith(payload, kXmpId, kXmpIdBytes)) {
      md.xmp.assign(payload.begin() + kXmpIdBytes, payload.end());
    } else if (marker == 0xE2 && StartsWith(payload, kIccId, sizeof kIccId) && n > kIccIdBytes) {
      const int seq = payload[kIccIdBytes - 2];
      const int count = payload[kIccIdBytes - 1];
      if (iccCount < 0) iccCount = count;
      // Example: chunks 1 of 2 and 2 of 2 are consistent. A repeated 1 of 2, a 3 of 2, or a chunk
      // claiming 1 of 3 after one claiming 2 marks the set broken.
      if (count != iccCount || seq < 1 || seq > count || iccChunks.count(seq) != 0) iccBroken = true;
      // Stored even when broken, so the map is not empty and the message below is printed.
      iccChunks[seq].assign(payload.begin() + kIccIdBytes, payload.end());
    }
  }
  if (!iccChunks.empty()) {
    // The map's size must match the count. Example: chunks 1 of 3 and 3 of 3 without 2 of 3 give
    // size 2, not 3.
    if (iccBroken || static_cast<int>(iccChunks.size()) != iccCount) {
      std::fprintf(stderr, "tav1: ICC profile left out: its APP2 chunks are incomplete or repeated\n");
    } else {
      // std::map iterates in ascending sequence number, so chunks stored out of order still join
      // in order.
      for (const auto& [seq, data] : iccChunks) md.icc.insert(md.icc.end(), data.begin(), data.end());
    }
  }
  return md;
}

// ----------------------------------------------------------------- PNG

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";  // with its NUL: 18 bytes
constexpr char kIccName[] = "ICC profile";

// iCCP: name, NUL, compression method 0, zlib data.
bool ParseIccp(const std::vector<std::uint8_t>& d, std::vector<std::uint8_t>& icc) {
  const auto nul = std::find(d.begin(), d.end(), std::uint8_t{0});
  // The name must be 1 to 79 bytes, followed by its NUL and a compression method byte of 0, before
  // the zlib data.
  if (nul == d.end() || nul == d.begin() || nul - d.begin() > 79 || d.end() - nul < 2 || nul[1] != 0) return false;
  const std::size_t at = static_cast<std::size_t>(nul - d.begin()) + 2;
  return Inflate(d.data() + at, d.size() - at, icc);
}

// iTXt: keyword, NUL, compression flag, method, language, NUL, translated keyword, NUL, text.
bool ParseXmpItxt(const std::vector<std::uint8_t>& d, std::string& xmp) {
  // The caller has already matched the keyword and its NUL (18 bytes); parsing starts right after
  // them.
  std::size_t at = sizeof kXmpKeyword;  // past the keyword's NUL
  if (d.size() < at + 2) return false;
  const int compressed = d[at];
  const int method = d[at + 1];
  at += 2;
  // The language tag and the translated keyword each end at a NUL; if either NUL is missing the
  // chunk is refused.
  for (int skip = 0; skip < 2; ++skip) {  // language tag, translated keyword
    const auto nul = std::find(d.begin() + static_cast<std::ptrdiff_t>(at), d.end(), std::uint8_t{0});
    if (nul == d.end()) return false;
    at = static_cast<std::size_t>(nul - d.begin()) + 1;
  }
  if (compressed == 0) {
    xmp.assign(d.begin() + static_cast<std::ptrdiff_t>(at), d.end());
    return true;
  }
  std::vector<std::uint8_t> text;
  // A flag other than 0 or 1, or a method other than 0, is refused.
  if (compressed != 1 || method != 0 || !Inflate(d.data() + at, d.size() - at, text)) return false;
  xmp.assign(text.begin(), text.end());
  return true;
}

// Walks the chunks after the 8-byte signature until IEND, a failed read, or all three blocks are
// found. Only the first usable chunk of each kind is taken.
PictureMetadata ReadPng(const Source& src) {
  PictureMetadata md;
  bool haveExif = false, haveIcc = false, haveXmp = false;
  std::uint64_t pos = 8;
  std::vector<std::uint8_t> chunk;  // type + data + CRC
  while (!(haveExif && haveIcc && haveXmp)) {
    std::uint8_t head[8];
    if (!src.Read(pos, head, 8)) break;
    const std::uint32_t len = Be32(head);
    // PNG limits a chunk length to 2^31 - 1.
    if (len > 0x7FFFFFFFu) break;  // not a PNG chunk length: nothing after it can be trusted
    // 12 = 4 length + 4 type + 4 CRC bytes. Example: len 100 at pos 8 puts the next chunk at 120.
    const std::uint64_t next = pos + 12 + len;
    const bool isExif = std::memcmp(head + 4, "eXIf", 4) == 0 && !haveExif;
    const bool isIcc = std::memcmp(head + 4, "iCCP", 4) == 0 && !haveIcc;
    bool isXmp = std::memcmp(head + 4, "iTXt", 4) == 0 && !haveXmp;
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    // Only the first 18 bytes of an iTXt are read to test the keyword; iTXt chunks with other
    // keywords are passed over unread.
    if (isXmp) {  // only the XMP text chunk is read whole
      std::uint8_t key[sizeof kXmpKeyword];
      isXmp = len >= sizeof key && src.Read(pos + 8, key, sizeof key) &&
              std::memcmp(key, kXmpKeyword, sizeof key) == 0;
    }
    // An oversized chunk is passed over unread; its have flag stays false, so a later chunk of
    // that kind can still be taken.
    if ((isExif || isIcc || isXmp) && len <= kMaxMetadataBlock) {
      // Reads len + 8 bytes from pos + 4: type, data and CRC.
      if (!src.Read(pos + 4, chunk, std::size_t{len} + 8)) break;
      // The CRC covers the type and data (len + 4 bytes) and is compared with the big-endian value
      // after them.
      const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, chunk.data(), static_cast<uInt>(len + 4)));
      // A wrong CRC leaves the have flag false, so a later chunk of the same kind can be used.
      if (crc != Be32(chunk.data() + 4 + len)) {
        std::fprintf(stderr, "tav1: PNG %.4s chunk left out: its CRC is wrong\n", reinterpret_cast<const char*>(head + 4));
      } else {
        const std::vector<std::uint8_t> data(chunk.begin() + 4, chunk.begin() + 4 + len);
        if (isExif) {
          haveExif = true;
          // Some writers keep the JPEG segment's "Exif\0\0" in front.
          const std::size_t skip = StartsWith(data, kExifId, 5) && data.size() > kExifIdBytes ? kExifIdBytes : 0;
          md.exif.assign(data.begin() + static_cast<std::ptrdiff_t>(skip), data.end());
        } else if (isIcc) {
          haveIcc = true;
          // Inflate may leave partial output, so a failed parse clears it; haveIcc stays true and
          // no later iCCP is read.
          if (!ParseIccp(data, md.icc)) md.icc.clear();
        } else {
          haveXmp = true;
          if (!ParseXmpItxt(data, md.xmp)) md.xmp.clear();
        }
      }
    }
    pos = next;
  }
  return md;
}

PictureMetadata Read(const Source& src) {
  PictureMetadata md;
  std::uint8_t sig[8];
  // An input that is neither JPEG nor PNG yields empty metadata; Screen then has nothing to check.
  if (src.Read(0, sig, 2) && sig[0] == 0xFF && sig[1] == 0xD8)
    md = ReadJpeg(src);
  else if (src.Read(0, sig, 8) && std::memcmp(sig, kPngSignature, 8) == 0)
    md = ReadPng(src);
  // ReadJpeg does not bound the joined ICC chunks, so every block is bounded here for both
  // formats.
  if (md.exif.size() > kMaxMetadataBlock) md.exif.clear();
  if (md.xmp.size() > kMaxMetadataBlock) md.xmp.clear();
  if (md.icc.size() > kMaxMetadataBlock) md.icc.clear();
  Screen(md);
  return md;
}

bool IsDecimal(const std::string& s, std::size_t b, std::size_t e) {
  // An empty range is not a number; only ASCII digits pass, so signs and decimal points do not.
  if (b >= e) return false;
  for (std::size_t i = b; i < e; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

PictureMetadata ReadPictureMetadata(const std::uint8_t* data, std::size_t size) {
  // A null pointer yields empty metadata, whatever the size.
  if (data == nullptr) return {};
  return Read(MemorySource(data, size));
}

PictureMetadata ReadPictureMetadataFile(const std::string& path) {
  // Opened as every picture is (ReadableFile): a pipe or a device under the
  // name is refused, never waited on.
  try {
    const ReadableFile file(path);
    // The size is taken when the file is opened; pread never moves the descriptor's file position.
    return Read(DescriptorSource(file.Fd(), file.Size()));
  } catch (const FileError&) {
    return {};
  }
}

PictureMetadata ReadPictureMetadataFd(int fd) {
  struct stat st {};
  // Only regular files are read; pipes, devices, a bad descriptor or a failed fstat yield empty
  // metadata.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return Read(DescriptorSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

int Orientation(const PictureMetadata& md) { return exif::Orientation(md.exif); }

namespace {

// An edit that fails leaves a half-edited block: drop it rather than write it.
void KeepIf(bool ok, PictureMetadata& md) {
  if (!ok) {
    std::fprintf(stderr, "tav1: EXIF data left out: it could not be edited\n");
    md.exif.clear();
  }
}

}  // namespace

void MarkUpright(PictureMetadata& md) {
  // EXIF is touched only when its orientation is not already 1; the thumbnail goes first, and if
  // that edit fails and clears the block, the orientation edit is skipped.
  if (!md.exif.empty() && Orientation(md) != 1) {
    KeepIf(exif::DropThumbnail(md.exif), md);
    if (!md.exif.empty()) KeepIf(exif::SetOrientation(md.exif, 1), md);
  }
  // XMP is rewritten whatever EXIF held.
  if (!md.xmp.empty()) md.xmp = ReplaceXmpNumber(md.xmp, "tiff:Orientation", 1);
}

void DropThumbnail(PictureMetadata& md) {
  if (!md.exif.empty()) KeepIf(exif::DropThumbnail(md.exif), md);
}

PictureMetadata ForSavedPicture(const PictureMetadata& md, int width, int height) {
  PictureMetadata out = md;
  // The && skips the dimension edit once the orientation edit fails; either failure drops the
  // block.
  if (!out.exif.empty())
    KeepIf(exif::SetOrientation(out.exif, 1) && exif::SetPixelDimensions(out.exif, width, height), out);
  if (!out.xmp.empty()) {
    out.xmp = ReplaceXmpNumber(out.xmp, "tiff:Orientation", 1);
    out.xmp = ReplaceXmpNumber(out.xmp, "tiff:ImageWidth", width);
    out.xmp = ReplaceXmpNumber(out.xmp, "tiff:ImageLength", height);
    out.xmp = ReplaceXmpNumber(out.xmp, "exif:PixelXDimension", width);
    out.xmp = ReplaceXmpNumber(out.xmp, "exif:PixelYDimension", height);
  }
  return out;
}

// Rewrites each decimal value of the property, in either element form <p>12</p> or attribute form
// p="12", and copies every other byte unchanged. Example: with tiff:Orientation and 1, `
// tiff:Orientation="6"` becomes ` tiff:Orientation="1"`.
std::string ReplaceXmpNumber(const std::string& xmp, const std::string& property, long value) {
  if (property.empty()) return xmp;
  const std::string number = std::to_string(value);
  std::string out;
  std::size_t copied = 0;  // xmp[0, copied) is in out
  for (std::size_t at = xmp.find(property); at != std::string::npos; at = xmp.find(property, at + 1)) {
    const char before = at > 0 ? xmp[at - 1] : '\0';
    std::size_t k = at + property.size();
    std::size_t b = 0, e = 0;  // the value's digits
    // Element form: an opening tag directly around the value; a closing tag has '/' before the
    // name and falls to the last branch.
    if (before == '<' && k < xmp.size() && xmp[k] == '>') {
      b = k + 1;
      e = xmp.find('<', b);
      // With no '<' after the value nothing further can match; the append after the loop copies
      // the rest.
      if (e == std::string::npos) break;
    } else if (IsSpace(before)) {
      while (k < xmp.size() && IsSpace(xmp[k])) ++k;
      // The name is not followed by '=', so this is not an attribute.
      if (k >= xmp.size() || xmp[k] != '=') continue;
      ++k;
      while (k < xmp.size() && IsSpace(xmp[k])) ++k;
      if (k >= xmp.size() || (xmp[k] != '"' && xmp[k] != '\'')) continue;
      b = k + 1;
      e = xmp.find(xmp[k], b);
      if (e == std::string::npos) break;
    } else {
      continue;  // part of a longer name, or a closing tag
    }
    while (b < e && IsSpace(xmp[b])) ++b;
    while (e > b && IsSpace(xmp[e - 1])) --e;
    // Values that are not plain digits, such as empty or negative ones, are left as they are.
    if (!IsDecimal(xmp, b, e)) continue;
    // Copies the unchanged bytes up to the value's first digit, so spaces trimmed above stay in
    // place.
    out.append(xmp, copied, b - copied);
    out += number;
    // The value's old digits are skipped; the closing quote or '<' is copied with the next
    // stretch.
    copied = e;
  }
  out.append(xmp, copied, std::string::npos);
  return out;
}

// ----------------------------------------------------------------- writing

std::vector<JpegSegment> JpegMetadataSegments(const PictureMetadata& md) {
  // A segment's length field counts itself: at most 65533 payload bytes.
  constexpr std::size_t kMaxPayload = 65533;
  // Only EXIF and XMP are framed here; md.icc is not read. A block too large for one segment is
  // left out with a message.
  std::vector<JpegSegment> out;
  if (!md.exif.empty()) {
    if (kExifIdBytes + md.exif.size() <= kMaxPayload) {
      JpegSegment s{0xE1, {}};
      s.payload.assign(kExifId, kExifId + kExifIdBytes);  // "Exif", NUL, pad NUL
      s.payload.insert(s.payload.end(), md.exif.begin(), md.exif.end());
      out.push_back(std::move(s));
    } else {
      std::fprintf(stderr, "tav1: EXIF data not written: %zu bytes do not fit a JPEG segment\n", md.exif.size());
    }
  }
  if (!md.xmp.empty()) {
    if (kXmpIdBytes + md.xmp.size() <= kMaxPayload) {
      JpegSegment s{0xE1, {}};
      s.payload.assign(kXmpId, kXmpId + kXmpIdBytes);
      s.payload.insert(s.payload.end(), md.xmp.begin(), md.xmp.end());
      out.push_back(std::move(s));
    } else {
      std::fprintf(stderr, "tav1: XMP packet not written: %zu bytes do not fit a JPEG segment\n", md.xmp.size());
    }
  }
  return out;
}

std::vector<PngChunk> PngMetadataChunks(const PictureMetadata& md) {
  std::vector<PngChunk> out;
  // The returned reference is used before the next emplace_back, so growth of out cannot
  // invalidate it.
  auto chunk = [&](const char* type) -> std::vector<std::uint8_t>& {
    out.emplace_back();
    std::memcpy(out.back().type, type, 4);
    return out.back().data;
  };
  if (!md.icc.empty()) {
    uLongf packed = compressBound(static_cast<uLong>(md.icc.size()));
    std::vector<std::uint8_t> z(packed);
    // Level 9 compression; if compress2 fails, no iCCP chunk is emitted.
    if (compress2(z.data(), &packed, md.icc.data(), static_cast<uLong>(md.icc.size()), 9) == Z_OK) {
      std::vector<std::uint8_t>& d = chunk("iCCP");
      d.assign(kIccName, kIccName + sizeof kIccName);  // name and its NUL
      d.push_back(0);                                   // compression method: zlib
      // Only the packed bytes are used; z was sized to compressBound, an upper bound.
      d.insert(d.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(packed));
    }
  }
  if (!md.exif.empty()) chunk("eXIf") = md.exif;
  if (!md.xmp.empty()) {
    std::vector<std::uint8_t>& d = chunk("iTXt");
    d.assign(kXmpKeyword, kXmpKeyword + sizeof kXmpKeyword);
    // A zero flag means the text follows uncompressed, so the method byte is ignored.
    const std::uint8_t rest[4] = {0, 0, 0, 0};  // not compressed, method, empty language, empty translation
    d.insert(d.end(), rest, rest + 4);
    d.insert(d.end(), md.xmp.begin(), md.xmp.end());
  }
  return out;
}

}  // namespace tav1
