// The image window's geometry without any window: the zoom (fit to the window
// or one of the steps 1/16 .. 8x), the size of the zoomed picture ("content")
// in view pixels, the scroll offsets, and the mapping between a point of the
// window and a pixel of the picture.
//
// A scale is a fraction: num view pixels for every den picture pixels. View
// pixel X covers the picture interval [X * den / num, (X + 1) * den / num); a
// reduced view averages the picture over that area, an enlarged one repeats
// whole picture pixels.
#pragma once

#include <array>
#include <cstdint>

namespace tav1::view {

struct Scale {
  int num = 1;
  int den = 1;
  bool operator==(const Scale&) const = default;
  bool Reduces() const { return num < den; }
};

// a < b, compared exactly.
inline bool Less(Scale a, Scale b) {
  return static_cast<std::int64_t>(a.num) * b.den < static_cast<std::int64_t>(b.num) * a.den;
}

// The steps "+" and "-" walk through, smallest first.
inline constexpr std::array<Scale, 8> kZoomSteps = {
    {{1, 16}, {1, 8}, {1, 4}, {1, 2}, {1, 1}, {2, 1}, {4, 1}, {8, 1}}};
inline constexpr int kStepOneToOne = 4;

// The smallest reduction a view makes, also for a fit: a picture of 8000
// pixels then needs a view of 500.
inline constexpr Scale kSmallestScale{1, 16};
// Fractions of a fitted reduction have a numerator up to this; with the
// smallest scale 1/16 every denominator stays at or below 256, which keeps the
// reducing kernel's row sums within 16 bits.
inline constexpr int kFitMaxNum = 16;

struct Zoom {
  bool fit = false;
  int step = kStepOneToOne;  // index into kZoomSteps when not fitting
  bool operator==(const Zoom&) const = default;
  static Zoom Fit() { return Zoom{true, kStepOneToOne}; }
  static Zoom OneToOne() { return Zoom{false, kStepOneToOne}; }
};

// The zoom as the settings file keeps it: 0 = fit, 1, 2, 4, 8 = enlarged that
// many times, -2, -4, -8, -16 = reduced to 1/2 .. 1/16. Any other number reads
// as 1 (1:1).
int ZoomCode(Zoom z);
Zoom ZoomFromCode(int code);

// The largest scale at which a picture of w x h fits into a view of
// viewW x viewH: whole multiples when it can be enlarged (whole pixels, any
// number of times), else a fraction num/den with num <= kFitMaxNum, never below
// kSmallestScale (a view too small for that scrolls). 1:1 for empty sizes.
Scale FitScale(int w, int h, int viewW, int viewH);

// View pixels of a picture extent at a scale: ceil(extent * num / den), so a
// partly covered last view pixel counts; 0 for an empty extent.
int ContentExtent(int pictureExtent, Scale s);

// The picture coordinate of the pixel whose area holds the centre of view
// pixel `content` (floor((2 content + 1) den / (2 num))). It may lie outside
// the picture; callers check.
int PictureCoord(int content, Scale s);

// The zoomed picture in a scrolling window. Viewport sizes are the window's
// client area; the scroll offsets are content coordinates of the viewport's
// top-left corner.
class ViewState {
 public:
  // A new picture keeps the zoom and is shown from its top-left corner.
  void SetPicture(int width, int height);
  // The viewport's size; a fit follows it. Scroll offsets stay where they can.
  void SetViewport(int width, int height);
  // Changes the zoom so that the picture point under the viewport point
  // (anchorX, anchorY) stays under it, as far as the scroll range allows.
  void SetZoom(Zoom z, int anchorX, int anchorY);
  // One step in (+1) or out (-1) around the anchor; from a fit, the nearest
  // step beyond the fitted scale. False when there is no further step.
  bool StepZoom(int direction, int anchorX, int anchorY);
  void SetScroll(int x, int y);

  Zoom zoom() const { return zoom_; }
  Scale scale() const;
  int PictureWidth() const { return pictureW_; }
  int PictureHeight() const { return pictureH_; }
  int ViewportWidth() const { return viewW_; }
  int ViewportHeight() const { return viewH_; }
  int ContentWidth() const { return ContentExtent(pictureW_, scale()); }
  int ContentHeight() const { return ContentExtent(pictureH_, scale()); }
  int ScrollX() const { return scrollX_; }
  int ScrollY() const { return scrollY_; }
  int MaxScrollX() const;
  int MaxScrollY() const;

  // Picture pixel under a viewport point (outside the picture when the point is).
  int PictureX(int viewportX) const { return PictureCoord(viewportX + scrollX_, scale()); }
  int PictureY(int viewportY) const { return PictureCoord(viewportY + scrollY_, scale()); }

 private:
  void Clamp();
  Zoom zoom_ = Zoom::OneToOne();
  int pictureW_ = 0, pictureH_ = 0;
  int viewW_ = 0, viewH_ = 0;
  int scrollX_ = 0, scrollY_ = 0;
};

}  // namespace tav1::view
