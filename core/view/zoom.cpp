/*
 * Computes zoom geometry: scale codes, the fitted scale, content extents, picture coordinates and
 * a scrolling view state. FloorDiv and CeilDiv keep the rounding exact for negative coordinates.
 * ViewState derives its scale from the zoom on every call, so a fit follows the current viewport.
 * Each scroll change ends in Clamp, which keeps the offsets within 0..MaxScroll.
 */
#include "core/view/zoom.h"

#include <algorithm>
#include <numeric>

namespace tav1::view {

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Division truncates toward zero, which rounds up when the signs differ and there is a
  // remainder: -7 / 2 gives -3, corrected to -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// ceil(a / b) = -floor(-a / b): 7 / 2 gives -floor(-3.5) = 4.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

Scale Reduced(Scale s) {
  const int g = std::gcd(s.num, s.den);
  return g > 1 ? Scale{s.num / g, s.den / g} : s;
}

}  // namespace

int ZoomCode(Zoom z) {
  if (z.fit) return 0;
  const Scale s = kZoomSteps[static_cast<std::size_t>(std::clamp(z.step, 0, 7))];
  // A reduction codes as minus its denominator and any other step as its numerator: 1/4 gives -4,
  // 2x gives 2.
  return s.den > 1 ? -s.den : s.num;
}

Zoom ZoomFromCode(int code) {
  if (code == 0) return Zoom::Fit();
  for (int i = 0; i < static_cast<int>(kZoomSteps.size()); ++i)
    if (ZoomCode(Zoom{false, i}) == code) return Zoom{false, i};
  return Zoom::OneToOne();
}

Scale FitScale(int w, int h, int viewW, int viewH) {
  if (w <= 0 || h <= 0 || viewW <= 0 || viewH <= 0) return {1, 1};
  // 100x50 in 350x120 gives min(3, 2) = 2.
  if (viewW >= w && viewH >= h) return {std::min(viewW / w, viewH / h), 1};
  Scale best = kSmallestScale;
  for (int num = 1; num <= kFitMaxNum; ++num) {
    // The smallest denominator that keeps both extents inside the view.
    const std::int64_t den = std::max(CeilDiv(static_cast<std::int64_t>(num) * w, viewW),
                                      CeilDiv(static_cast<std::int64_t>(num) * h, viewH));
    // Skips fractions below 1/16, that is den > 16 num.
    if (den > static_cast<std::int64_t>(num) * kSmallestScale.den) continue;
    const Scale s{num, static_cast<int>(den)};
    // Ties keep the earlier fraction. For 1000x500 in 300x300, num 1 gives 1/4 and num 3 gives
    // 3/10; 6/20 ties, 13/44 is smaller, so 3/10 stays.
    if (Less(best, s)) best = s;
  }
  return Reduced(best);
}

int ContentExtent(int pictureExtent, Scale s) {
  if (pictureExtent <= 0) return 0;
  // 100 pixels at 1/16 give ceil(6.25) = 7.
  return static_cast<int>(CeilDiv(static_cast<std::int64_t>(pictureExtent) * s.num, s.den));
}

int PictureCoord(int content, Scale s) {
  // At 2x, view pixel 3 has its centre at 3.5 view pixels, which is picture 1.75, so floor gives
  // 1.
  return static_cast<int>(FloorDiv((2 * static_cast<std::int64_t>(content) + 1) * s.den, 2 * static_cast<std::int64_t>(s.num)));
}

Scale ViewState::scale() const {
  if (zoom_.fit) return FitScale(pictureW_, pictureH_, viewW_, viewH_);
  return kZoomSteps[static_cast<std::size_t>(std::clamp(zoom_.step, 0, 7))];
}

int ViewState::MaxScrollX() const { return std::max(0, ContentWidth() - viewW_); }
int ViewState::MaxScrollY() const { return std::max(0, ContentHeight() - viewH_); }

void ViewState::Clamp() {
  scrollX_ = std::clamp(scrollX_, 0, MaxScrollX());
  scrollY_ = std::clamp(scrollY_, 0, MaxScrollY());
}

void ViewState::SetPicture(int width, int height) {
  pictureW_ = std::max(width, 0);
  pictureH_ = std::max(height, 0);
  scrollX_ = scrollY_ = 0;
}

void ViewState::SetViewport(int width, int height) {
  viewW_ = std::max(width, 0);
  viewH_ = std::max(height, 0);
  Clamp();
}

void ViewState::SetScroll(int x, int y) {
  scrollX_ = x;
  scrollY_ = y;
  Clamp();
}

void ViewState::SetZoom(Zoom z, int anchorX, int anchorY) {
  const Scale a = scale();
  zoom_ = z;
  const Scale b = scale();
  // The picture point under the anchor, in content coordinates of the new scale.
  auto keep = [&](int anchor, int scroll) {
    const std::int64_t c = static_cast<std::int64_t>(anchor) + scroll;
    const std::int64_t n = c * a.den * b.num;
    const std::int64_t d = static_cast<std::int64_t>(a.num) * b.den;
    // Rounds to nearest: from 1:1 to 2x with anchor 100 and scroll 50, c = 150 becomes 300, so the
    // new scroll is 200.
    return static_cast<int>(FloorDiv(2 * n + d, 2 * d) - anchor);
  };
  scrollX_ = keep(anchorX, scrollX_);
  scrollY_ = keep(anchorY, scrollY_);
  Clamp();
}

bool ViewState::StepZoom(int direction, int anchorX, int anchorY) {
  const int last = static_cast<int>(kZoomSteps.size()) - 1;
  int next = -1;
  if (zoom_.fit) {
    const Scale s = scale();
    if (direction > 0) {
      // Zooming in takes the first step above the fitted scale, zooming out the last step below
      // it; a step equal to it is skipped.
      for (int i = 0; i <= last && next < 0; ++i)
        if (Less(s, kZoomSteps[static_cast<std::size_t>(i)])) next = i;
    } else {
      for (int i = last; i >= 0 && next < 0; --i)
        if (Less(kZoomSteps[static_cast<std::size_t>(i)], s)) next = i;
    }
  } else {
    next = zoom_.step + (direction > 0 ? 1 : -1);
    // Past the last step, and below step 0 through 0 - 1, next is -1 and nothing changes.
    if (next > last) next = -1;
  }
  if (next < 0) return false;
  SetZoom(Zoom{false, next}, anchorX, anchorY);
  return true;
}

}  // namespace tav1::view
