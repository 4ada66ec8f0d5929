// Conversions between the program's fixed-layout BMP stores and Qt images, for
// showing a store in a window and for the clipboard.
#pragma once

#include <QImage>
#include <optional>

#include "core/image/working_image.h"

class QMimeData;

namespace tav1 {

// The picture of a fixed-layout store (8-bit with its palette as an indexed
// image, 24-bit as RGB888); a null image when the store is too short for its
// header's geometry or not 8/24 bits.
QImage ImageFromStore(const Store& bmp);

// Any picture as a 24-bit fixed-layout store (palette pictures are expanded,
// transparency is dropped). An empty store for a null image.
Store Store24FromImage(const QImage& image);

// The picture of a clipboard offer as a 24-bit fixed-layout store, or nothing
// when it holds none. The picture's size is read from its header first: one
// wider or taller than maxSide comes back as the 54 header bytes alone,
// without its pixels ever being allocated. Any size up to maxSide decodes,
// beyond the toolkit's own allocation limit for images (128 MB, about 33
// megapixels). PNG data is decoded by the program's PNG reader, other image
// formats by the toolkit's.
std::optional<Store> ClipboardStore(const QMimeData* data, int maxSide);

}  // namespace tav1
