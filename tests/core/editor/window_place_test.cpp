// Stored window places brought onto the screens' work areas at start.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/editor/window_place.h"

namespace tav1 {

void PrintTo(const WindowRect& r, std::ostream* os) {
  *os << '(' << r.Left << ", " << r.Top << ", " << r.Width << " x " << r.Height << ')';
}

namespace {

const WindowRect kFullHd{0, 0, 1920, 1040};  // a panel along the bottom
const WindowRect kRightScreen{1920, 0, 1280, 1024};

TEST(PlaceOnScreen, KeepsWindowsWithinTheWorkAreaTheyMostlyLieOn) {
  struct Case {
    const char* what;
    std::vector<WindowRect> areas;
    WindowRect stored;
    bool shrink;
    WindowRect placed;
  };
  const Case cases[] = {
      {"inside stays", {kFullHd}, {30, 30, 237, 410}, true, {30, 30, 237, 410}},
      {"title bar above the screen comes down", {kFullHd}, {-1, -20, 447, 295}, false, {0, 0, 447, 295}},
      {"past the right and bottom edges moves in", {kFullHd}, {1800, 900, 278, 346}, false,
       {1642, 694, 278, 346}},
      {"below a panel at the top", {{0, 30, 1920, 1050}}, {10, 0, 172, 365}, false, {10, 30, 172, 365}},
      {"on the second screen stays there", {kFullHd, kRightScreen}, {2000, 50, 300, 200}, false,
       {2000, 50, 300, 200}},
      {"mostly on the second screen moves into it", {kFullHd, kRightScreen}, {3100, 900, 300, 200}, false,
       {2900, 824, 300, 200}},
      {"on no screen goes to the primary one", {kFullHd, kRightScreen}, {-5000, 3000, 300, 200}, false,
       {0, 840, 300, 200}},
      {"a maximised size shrinks to the area", {kFullHd}, {0, 0, 1920, 1080}, true, {0, 0, 1920, 1040}},
      {"too wide without shrinking starts at the left edge", {kFullHd}, {100, 100, 2000, 300}, false,
       {0, 100, 2000, 300}},
      {"no screen known leaves it", {}, {-1, -20, 447, 295}, false, {-1, -20, 447, 295}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceOnScreen(c.areas, c.stored, c.shrink), c.placed) << c.what;
}

}  // namespace
}  // namespace tav1
