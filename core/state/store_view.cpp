/*
 * Validates a stored image buffer as a complete, uncompressed 8- or 24-bit image and returns its
 * size, depth, row stride and row offset, throwing StateError at the first failed check.
 */
#include "core/state/store_view.h"

#include <string>

#include "codecs/bmp_layout.h"
#include "core/state/state_error.h"

namespace tav1 {

StoreView ViewStore(const Store& s) {
  bmp::HeaderView h;
  if (!bmp::ReadHeader(s.data(), s.size(), h)) throw StateError("画像データがヘッダの途中で終わっています");
  if (h.width <= 0 || h.height <= 0)
    throw StateError("画像データに画素がありません (" + std::to_string(h.width) + " x " +
                     std::to_string(h.height) + ")");
  if ((h.bits != 8 && h.bits != 24) || h.compression != 0)
    throw StateError("画像データが無圧縮の 8 ビットか 24 ビットの画像ではありません");
  // The needed byte count is formed only after width, height and depth have passed their checks.
  const std::uint64_t need = bmp::ImageBytes(h.width, h.height, h.bits);
  if (need > s.size()) throw StateError("画像データが画素の途中で終わっています");
  StoreView v;
  v.width = h.width;
  v.height = h.height;
  v.bits = h.bits;
  v.stride = static_cast<std::size_t>(bmp::Stride(h.width, h.bits));
  v.rows = bmp::RowsOffset(h.bits);
  return v;
}

}  // namespace tav1
