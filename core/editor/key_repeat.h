// One step per press of a key on a step button. A held key makes the X11
// desktop send release and press pairs; the toolkit marks them as repeats only
// when it finds the press already queued behind the release, which fails while
// the program is busy, so each pair clicked the button once more. The pair is
// recognised here by its time stamp (the repeat's press carries the time of
// the release before it) and by the key's real state where the desktop tells
// it (a release while the key is still down is a repeat's).
#pragma once

#include <cstdint>
#include <optional>

namespace tav1 {

class KeyRepeatFilter {
 public:
  struct Key {
    bool press = true;
    int key = 0;
    std::uint64_t time = 0;        // the desktop's time stamp, milliseconds; 0 unknown
    bool markedRepeat = false;     // the toolkit recognised it as a repeat
    std::optional<bool> heldNow;   // the key's real state now, when known
  };

  // True when the event is to reach the button, false when it is a repeat.
  bool Pass(const Key& k) {
    if (k.markedRepeat) return false;
    if (k.press) {
      if (k.time != 0 && k.key == lastReleaseKey_ && k.time == lastReleaseTime_) return false;
      return true;
    }
    lastReleaseKey_ = k.key;
    lastReleaseTime_ = k.time;
    return !(k.heldNow && *k.heldNow);
  }

 private:
  int lastReleaseKey_ = -1;
  std::uint64_t lastReleaseTime_ = 0;
};

}  // namespace tav1
