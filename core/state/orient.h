// Turning a picture that a camera stored in its own orientation upright, as
// the EXIF orientation tag (codecs/picture_metadata.h) tells. The value says
// where the stored rows and columns belong in the picture as seen:
//   1  as stored                    5  transposed: stored row 0 is the left column
//   2  mirrored left to right       6  stored row 0 is the right column (turn clockwise)
//   3  turned by half a turn        7  transverse: stored row 0 is the right column, read upwards
//   4  mirrored top to bottom       8  stored row 0 is the left column, read upwards (turn counter-clockwise)
// For 5 to 8 the upright picture is as wide as the stored one is high.
#pragma once

#include <functional>

#include "codecs/picture_metadata.h"
#include "core/image/working_image.h"

namespace tav1 {

// The upright form of a fixed-layout store of 8 or 24 bits (an 8-bit store
// keeps its palette). Orientation 1, and any value outside 1..8, gives `src`
// back untouched; 2 to 4 turn it in place; 5 to 8 make a new store with the
// quarter turns of rotate.h (8-bit: colours used 256). pumpRow, when set, runs
// about once per row (the caller lets window events run there). Throws
// StateError when `src` is not a valid fixed-layout store.
Store UprightStore(Store src, int orientation, const std::function<void()>& pumpRow = {});

// For a picture just decoded from a JPEG or PNG file into img.MemStBmp1 (with
// ImageWidth and ImageHeight set), before its histogram and geometry step:
// turns the source store upright as md's EXIF orientation says, swaps
// ImageWidth and ImageHeight for orientations 5 to 8, and marks md upright
// (MarkUpright). Returns the orientation that was applied (1: nothing moved).
// The channel counts do not depend on the orientation: counts made while
// decoding stay valid.
int TurnSourceUpright(WorkingImage& img, PictureMetadata& md, const std::function<void()>& pumpRow = {});

// In-place mirrors of a fixed-layout store of 8 or 24 bits; the padding
// bytes of each row stay where they are. Throw StateError like UprightStore.
void MirrorLeftRight(Store& s, const std::function<void()>& pumpRow = {});
void MirrorTopBottom(Store& s, const std::function<void()>& pumpRow = {});

}  // namespace tav1
