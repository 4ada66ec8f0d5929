// Renders a rectangle of the zoomed view straight from a fixed-layout store
// (bottom-up rows; 24-bit blue, green, red, or 8-bit indexes into the palette
// at byte 54) into a caller's 32-bit or 24-bit buffer. Only the picture pixels
// under the rectangle are read, so a paint costs what the window shows, not
// what the picture holds.
//
// Reduced views are area averages: view pixel (X, Y) is the mean of the
// picture over its square [X den / num, (X + 1) den / num) x (the same in Y),
// every picture pixel weighted by the part of it inside the square, rounded to
// nearest (halves up). Where the square reaches past the picture's edge, the
// mean is over the part inside. Enlarged and 1:1 views repeat whole picture
// pixels: view pixel X shows picture pixel floor(X den / num). 8-bit pictures
// are read through their palette (a reduced view averages the colours).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/view/zoom.h"

namespace tav1::view {

// A fixed-layout store read as a picture; row(y) is picture row y, 0 = top.
struct PictureView {
  const std::uint8_t* rows = nullptr;     // first stored row: the bottom row of the picture
  const std::uint8_t* palette = nullptr;  // 8-bit: 256 entries blue, green, red, reserved
  int width = 0;
  int height = 0;
  int bits = 0;
  std::ptrdiff_t stride = 0;
  const std::uint8_t* Row(int y) const { return rows + static_cast<std::ptrdiff_t>(height - 1 - y) * stride; }
};

// False, leaving `out` alone, unless the bytes hold a whole 8- or 24-bit
// picture of at least one pixel in the fixed layout.
bool ReadPicture(const std::uint8_t* data, std::size_t size, PictureView& out);

enum class PixelFormat {
  Bgrx32,  // blue, green, red, 255: a 32-bit 0xffRRGGBB word in memory order
  Rgb24,   // red, green, blue
};

struct Target {
  std::uint8_t* data = nullptr;  // the rectangle's top-left pixel
  std::ptrdiff_t stride = 0;     // bytes from one row to the next
  PixelFormat format = PixelFormat::Bgrx32;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Writes the view pixels of `r` (content coordinates at scale s) that lie on
// the content (0 .. ContentExtent - 1 in each direction); the others are left
// for the caller to paint. threads: 0 lets a large reduction use a second core,
// 1 keeps everything on the calling thread.
void RenderView(const PictureView& pic, Scale s, Rect r, const Target& t, int threads = 0);

}  // namespace tav1::view
