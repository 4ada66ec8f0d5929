// A held key clicks a step button once, however the desktop's repeats come in.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/editor/key_repeat.h"

namespace tav1 {
namespace {

constexpr int kSpace = 0x20;

// A push button behind the filter: down on a press, a click on the release
// that follows it (repeats the toolkit recognises never reach it).
int Clicks(const std::vector<KeyRepeatFilter::Key>& keys) {
  KeyRepeatFilter filter;
  bool down = false;
  int clicks = 0;
  for (const KeyRepeatFilter::Key& k : keys) {
    if (!filter.Pass(k)) continue;
    if (k.press) {
      down = true;
    } else if (down) {
      down = false;
      ++clicks;
    }
  }
  return clicks;
}

KeyRepeatFilter::Key Press(std::uint64_t t, bool marked = false) { return {true, kSpace, t, marked, std::nullopt}; }
KeyRepeatFilter::Key Release(std::uint64_t t, std::optional<bool> held = std::nullopt, bool marked = false) {
  return {false, kSpace, t, marked, held};
}

// Held from 1000 to 1700 ms, repeats every 40 ms from 1500.
std::vector<KeyRepeatFilter::Key> Held(std::optional<bool> heldAtRepeats, bool marked, std::optional<bool> heldAtEnd) {
  std::vector<KeyRepeatFilter::Key> k{Press(1000)};
  for (std::uint64_t t = 1500; t < 1700; t += 40) {
    k.push_back(Release(t, heldAtRepeats, marked));
    k.push_back(Press(t, marked));
  }
  k.push_back(Release(1700, heldAtEnd));
  return k;
}

TEST(KeyRepeatFilter, OneClickPerPressWhateverTheRepeatsLookLike) {
  struct Case {
    const char* name;
    std::vector<KeyRepeatFilter::Key> keys;
    int clicks;
  };
  const Case cases[] = {
      {"a short press", {Press(1000), Release(1080, false)}, 1},
      {"two presses", {Press(1000), Release(1080, false), Press(1300), Release(1390, false)}, 2},
      {"repeats the toolkit recognised", Held(true, true, false), 1},
      {"unrecognised repeats, key still held at each", Held(true, false, false), 1},
      {"events read late, the key long up", Held(false, false, false), 1},
      {"no key state from the desktop", Held(std::nullopt, false, std::nullopt), 1},
      {"held twice", [] {
         auto k = Held(true, false, false);
         for (auto& e : Held(true, false, false)) k.push_back({e.press, e.key, e.time + 2000, e.markedRepeat, e.heldNow});
         return k;
       }(), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Clicks(c.keys), c.clicks) << c.name;
}

// While the key is held the button clicks at the real release, not at a
// repeat's (the desktop's state decides).
TEST(KeyRepeatFilter, TheClickComesWithTheRealRelease) {
  KeyRepeatFilter f;
  EXPECT_TRUE(f.Pass(Press(1000)));
  EXPECT_FALSE(f.Pass(Release(1500, true)));
  EXPECT_FALSE(f.Pass(Press(1500)));
  EXPECT_TRUE(f.Pass(Release(1600, false)));
}

}  // namespace
}  // namespace tav1
