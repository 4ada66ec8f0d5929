// Window places on the desktop: a stored place is brought back onto the
// screen before a window is shown there, so that a place stored under another
// screen layout (or a bad one written by an earlier version) never leaves a
// window, or its title bar, where the user cannot reach it.
#pragma once

#include <vector>

namespace tav1 {

// A window's outer rectangle (frame included), in desktop pixels.
struct WindowRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;   // outer width
  int Height = 0;  // outer height
  bool operator==(const WindowRect&) const = default;
};

// Places the outer rectangle r on one of the screens' work areas (the desktop
// less its panels; the first is the primary screen): the area r overlaps most,
// or the primary one when r overlaps none. A rectangle that fits the area is
// moved just far enough to lie wholly inside it; one wider or taller than the
// area starts at the area's left or top edge, so its title bar stays
// reachable. With shrinkToFit, width and height are first cut to the area's.
// Without any area r comes back unchanged.
WindowRect PlaceOnScreen(const std::vector<WindowRect>& areas, WindowRect r, bool shrinkToFit);

}  // namespace tav1
