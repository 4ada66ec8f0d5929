// What exiv2 reads from a file's bytes: an independent reader to check the
// written metadata against (the program itself does not use exiv2). Only in
// builds that found it (TAV1_HAVE_EXIV2); tests skip without it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#ifdef TAV1_HAVE_EXIV2
#include <exiv2/exiv2.hpp>
#endif

namespace tav1::test {

struct Exiv2View {
  std::map<std::string, std::string> exif;  // "Exif.Image.Model" -> "QM-7"
  std::map<std::string, std::string> xmp;   // "Xmp.tiff.Orientation" -> "1"
  std::vector<std::uint8_t> icc;
  std::vector<std::uint8_t> thumbnail;
};

inline bool HaveExiv2() {
#ifdef TAV1_HAVE_EXIV2
  return true;
#else
  return false;
#endif
}

inline Exiv2View ReadWithExiv2(const std::vector<std::uint8_t>& file) {
  Exiv2View v;
#ifdef TAV1_HAVE_EXIV2
  auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  image->readMetadata();
  for (const Exiv2::Exifdatum& d : image->exifData()) v.exif[d.key()] = d.toString();
  for (const Exiv2::Xmpdatum& d : image->xmpData()) v.xmp[d.key()] = d.toString();
  if (image->iccProfileDefined()) {
    const Exiv2::DataBuf* icc = image->iccProfile();
    v.icc.assign(icc->pData_, icc->pData_ + icc->size_);
  }
  const Exiv2::DataBuf thumb = Exiv2::ExifThumbC(image->exifData()).copy();
  if (thumb.size_ > 0) v.thumbnail.assign(thumb.pData_, thumb.pData_ + thumb.size_);
#else
  (void)file;
#endif
  return v;
}

}  // namespace tav1::test
