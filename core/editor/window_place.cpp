#include "core/editor/window_place.h"

#include <algorithm>
#include <cstdint>

namespace tav1 {

namespace {

std::int64_t Overlap(const WindowRect& a, const WindowRect& r) {
  // A rectangle of unknown size (0 wide or high) counts by its top-left pixel.
  const std::int64_t right = std::int64_t{r.Left} + std::max(r.Width, 1);
  const std::int64_t bottom = std::int64_t{r.Top} + std::max(r.Height, 1);
  const std::int64_t w = std::min<std::int64_t>(right, std::int64_t{a.Left} + a.Width) -
                         std::max<std::int64_t>(r.Left, a.Left);
  const std::int64_t h = std::min<std::int64_t>(bottom, std::int64_t{a.Top} + a.Height) -
                         std::max<std::int64_t>(r.Top, a.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The start of a span of `size` on the area's span [lo, lo + room).
int Fit(int start, int size, int lo, int room) {
  if (size >= room) return lo;
  return static_cast<int>(std::clamp<std::int64_t>(start, lo, std::int64_t{lo} + room - size));
}

}  // namespace

WindowRect PlaceOnScreen(const std::vector<WindowRect>& areas, WindowRect r, bool shrinkToFit) {
  if (areas.empty()) return r;
  const WindowRect* area = &areas.front();
  std::int64_t best = 0;
  for (const WindowRect& a : areas) {
    const std::int64_t o = Overlap(a, r);
    if (o > best) {
      best = o;
      area = &a;
    }
  }
  if (shrinkToFit) {
    r.Width = std::min(r.Width, area->Width);
    r.Height = std::min(r.Height, area->Height);
  }
  r.Left = Fit(r.Left, r.Width, area->Left, area->Width);
  r.Top = Fit(r.Top, r.Height, area->Top, area->Height);
  return r;
}

}  // namespace tav1
