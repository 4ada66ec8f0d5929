/*
 * Turns a decoded picture upright as its EXIF orientation says. Orientations 2 to 4 are mirrors
 * done in place on the store. Orientations 5 to 8 take a new store from RotateQuarter, mirrored
 * afterwards for 5 and 7. TurnSourceUpright applies this to the source store and keeps the
 * metadata in step with it.
 */
#include "core/state/orient.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/state/rotate.h"
#include "core/state/store_view.h"

namespace tav1 {

void MirrorLeftRight(Store& s, const std::function<void()>& pumpRow) {
  const StoreView v = ViewStore(s);
  const std::size_t w = static_cast<std::size_t>(v.width);
  for (int y = 0; y < v.height; ++y) {
    std::uint8_t* row = s.data() + v.RowTop(y);
    if (v.bits == 8) {
      std::reverse(row, row + w);
    } else {
      // Three-byte pixels are swapped from both ends toward the middle: for width 5 the pairs are
      // (0,4) and (1,3), and pixel 2 stays put.
      for (std::size_t a = 0, b = w - 1; a < b; ++a, --b) std::swap_ranges(row + 3 * a, row + 3 * a + 3, row + 3 * b);
    }
    if (pumpRow) pumpRow();
  }
}

void MirrorTopBottom(Store& s, const std::function<void()>& pumpRow) {
  const StoreView v = ViewStore(s);
  // Whole stored rows, padding included, are swapped pairwise, so an odd middle row stays where it
  // is.
  for (int top = 0, bottom = v.height - 1; top < bottom; ++top, --bottom) {
    std::uint8_t* a = s.data() + v.RowTop(top);
    std::swap_ranges(a, a + v.stride, s.data() + v.RowTop(bottom));
    if (pumpRow) {
      pumpRow();
      pumpRow();  // two rows done
    }
  }
}

Store UprightStore(Store src, int orientation, const std::function<void()>& pumpRow) {
  ViewStore(src);  // every orientation, 1 included, takes only valid stores
  switch (orientation) {
    case 2:
      MirrorLeftRight(src, pumpRow);
      return src;
    case 3:  // a half turn is both mirrors
      MirrorLeftRight(src, pumpRow);
      MirrorTopBottom(src);
      return src;
    case 4:
      MirrorTopBottom(src, pumpRow);
      return src;
    case 5: {  // transposed: the clockwise turn, mirrored left to right
      Store t = RotateQuarter(src, Turn::Clockwise, pumpRow);
      // The stored picture's bytes are released before the mirror pass, so only the turned store
      // is held from here on.
      src = Store();
      MirrorLeftRight(t);
      return t;
    }
    case 6:
      return RotateQuarter(src, Turn::Clockwise, pumpRow);
    case 7: {  // transverse: the clockwise turn, mirrored top to bottom
      Store t = RotateQuarter(src, Turn::Clockwise, pumpRow);
      src = Store();
      MirrorTopBottom(t);
      return t;
    }
    case 8:
      return RotateQuarter(src, Turn::CounterClockwise, pumpRow);
    default:
      return src;
  }
}

int TurnSourceUpright(WorkingImage& img, PictureMetadata& md, const std::function<void()>& pumpRow) {
  const int o = Orientation(md);
  if (o != 1) {
    img.MemStBmp1 = UprightStore(std::move(img.MemStBmp1), o, pumpRow);
    // A quarter turn makes the picture as wide as it was high, so 4000 x 3000 becomes 3000 x 4000.
    if (o >= 5) std::swap(img.ImageWidth, img.ImageHeight);
  }
  // This runs for orientation 1 too, so the metadata always leaves marked upright.
  MarkUpright(md);
  return o;
}

}  // namespace tav1
