// Before and after: holding shows the opened picture in the image window,
// releasing the result again; nothing else changes, nothing is recorded, and
// a new result shown meanwhile ends it.
#include "editor_fixture.h"

namespace tav1::test {
namespace {

TTriple Px(int x, int y) {
  return TTriple{static_cast<std::uint8_t>(20 + 30 * x), static_cast<std::uint8_t>(40 + 40 * y),
                 static_cast<std::uint8_t>(200 - 20 * x)};
}

// Picture point (x, y) of a fixed-layout 24-bit store.
TTriple PixelOf(const Store& s, int x, int y) {
  bmp::HeaderView h;
  bmp::ReadHeader(s.data(), s.size(), h);
  const std::size_t off = 54 + static_cast<std::size_t>((h.height - 1 - y) * bmp::Stride24(h.width) + 3 * x);
  return TTriple{s[off], s[off + 1], s[off + 2]};
}

class BeforeAfterTest : public EditorTest {
 protected:
  void OpenAndCorrect() {
    ed->CheckFile1(Write24("p.bmp", 6, 4, Px));
    ASSERT_TRUE(S().img.ReadyFlag);
    ed->G_PlusClick();  // applied: the result differs from the source
    ASSERT_NE(S().img.MemStBmp2, S().img.MemStBmp1);
  }
};

TEST_F(BeforeAfterTest, HoldingShowsTheSourceAndChangesNothing) {
  OpenAndCorrect();
  const EditPara para = S().para;
  const Store result = S().img.MemStBmp2;
  const int undo = S().history.UndoCounter(), times = S().history.UndoRedoTimes();
  const int crnt = S().history.CrntIdx(), disp = S().history.DispIdx();
  ed->ShowSourceWhileHeld(true);
  EXPECT_EQ(view.pictureStore, &S().img.MemStBmp1);
  EXPECT_TRUE(ed->SourceShown());
  ed->ShowSourceWhileHeld(true);  // a repeated press is the same hold
  // The pick-up reads the result's colour, not what the window shows now.
  ed->Image1MouseDown(MouseButton::Left, 1, 1);
  ASSERT_EQ(view.pickLabels.size(), 1u);
  const TTriple r = PixelOf(result, 1, 1);
  EXPECT_NE(view.pickLabels[0].find("現画像 R=" + std::to_string(r.R) + " G=" + std::to_string(r.G) +
                                    " B=" + std::to_string(r.B)),
            std::string::npos)
      << view.pickLabels[0];
  ed->ShowSourceWhileHeld(false);
  EXPECT_EQ(view.pictureStore, &S().img.MemStBmp2);
  EXPECT_FALSE(ed->SourceShown());
  EXPECT_EQ(S().para, para);
  EXPECT_EQ(S().img.MemStBmp2, result);
  EXPECT_EQ(S().history.UndoCounter(), undo);
  EXPECT_EQ(S().history.UndoRedoTimes(), times);
  EXPECT_EQ(S().history.CrntIdx(), crnt);
  EXPECT_EQ(S().history.DispIdx(), disp);
}

TEST_F(BeforeAfterTest, ANewResultEndsTheHoldAndWithoutAPictureNothingIsShown) {
  ed->ShowSourceWhileHeld(true);  // nothing opened yet
  EXPECT_EQ(view.pictures, 0);
  EXPECT_FALSE(ed->SourceShown());
  OpenAndCorrect();
  ed->ShowSourceWhileHeld(true);
  ed->G_MinusClick();  // applied while held: the new result is shown
  EXPECT_EQ(view.pictureStore, &S().img.MemStBmp2);
  EXPECT_FALSE(ed->SourceShown());
  const int shown = view.pictures;
  ed->ShowSourceWhileHeld(false);  // the late release changes nothing
  EXPECT_EQ(view.pictures, shown);
}

// A view action: it acts at once also in the middle of a running pass, where
// state-changing commands wait.
TEST_F(BeforeAfterTest, ActsAtOnceWhileAPassRuns) {
  OpenAndCorrect();
  bool shownDuringPass = false;
  view.onPump = [&] {
    view.onPump = nullptr;
    ed->ShowSourceWhileHeld(true);
    shownDuringPass = view.pictureStore == &S().img.MemStBmp1;
  };
  ed->G_ZeroClick();
  EXPECT_TRUE(shownDuringPass);
  EXPECT_EQ(view.pictureStore, &S().img.MemStBmp2);  // the pass's result ended it
}

}  // namespace
}  // namespace tav1::test
