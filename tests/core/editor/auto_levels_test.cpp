// "自動レベル補正": the ends come from the opened picture's histogram, act on
// the channels the presets act on, keep the gamma steps, and follow the
// presets' sequence (history, apply).
#include "editor_fixture.h"

namespace tav1::test {
namespace {

// Red spans 20..230, green 30..220, blue 40..200 over 211 x 2 pixels.
TTriple Spread(int x, int) {
  return TTriple{static_cast<std::uint8_t>(40 + (x * 160) / 210), static_cast<std::uint8_t>(220 - (x * 190) / 210),
                 static_cast<std::uint8_t>(20 + x)};
}

class AutoLevelsTest : public EditorTest {
 protected:
  void OpenSpread() {
    ed->CheckFile1(Write24("spread.bmp", 211, 2, Spread));
    ASSERT_TRUE(S().img.ReadyFlag);
  }
};

TEST_F(AutoLevelsTest, SetsTheEndsOfEveryChannelKeepsGammaRecordsAndApplies) {
  OpenSpread();
  ed->G_PlusClick();  // gamma 103 everywhere, one history entry
  const int recorded = S().history.UndoCounter();
  const Store before = S().img.MemStBmp2;
  ed->AutoLevelsClick();
  EXPECT_EQ(view.Row(0), "20 +103 230");
  EXPECT_EQ(view.Row(1), "30 +103 220");
  EXPECT_EQ(view.Row(2), "40 +103 200");
  EXPECT_EQ(S().history.UndoCounter(), recorded + 1);
  EXPECT_NE(S().img.MemStBmp2, before);
  // Undo brings back the ends the command replaced.
  ed->UndoClick();
  EXPECT_EQ(view.Row(0), "0 +103 255");
}

TEST_F(AutoLevelsTest, InSoloModeOnlyTheSoloChannelChanges) {
  OpenSpread();
  Select(0, 1, 2, 1);  // green row: green solo
  ed->StringGrid1MouseUp(MouseButton::Left);
  ed->AutoLevelsClick();
  EXPECT_EQ(Low(1), 30);
  EXPECT_EQ(High(1), 220);
  EXPECT_EQ(view.Row(0), "-- -- --");
  Select(0, 0, 0, 0);  // a red cell ends solo mode: red and blue as they were
  ed->StringGrid1MouseUp(MouseButton::Left);
  EXPECT_EQ(view.Row(0), "0 0 255");
  EXPECT_EQ(view.Row(2), "0 0 255");
}

TEST_F(AutoLevelsTest, WithoutAutomaticApplicationOnlyTheGridTablesAndGraphFollow) {
  OpenSpread();
  ed->AutoApplyCB1Click(false);
  const int recorded = S().history.UndoCounter();
  const Store before = S().img.MemStBmp2;
  ed->AutoLevelsClick();
  EXPECT_EQ(view.Row(0), "20 0 230");
  EXPECT_EQ(S().tables.TableR[20], 0);
  EXPECT_EQ(S().tables.TableR[230], 255);
  EXPECT_EQ(S().history.UndoCounter(), recorded);
  EXPECT_EQ(S().img.MemStBmp2, before);
}

TEST_F(AutoLevelsTest, AFlatChannelKeepsItsEnds) {
  // Blue is 77 everywhere: it keeps its ends while red and green are stretched.
  ed->IncBtn1Click();  // red low end 1, as the user left it
  ed->CheckFile1(Write24("flat.bmp", 8, 2, [](int x, int y) {
    return TTriple{77, static_cast<std::uint8_t>(100 + 10 * x), static_cast<std::uint8_t>(50 + 20 * y)};
  }));
  Select(2, 2, 2, 2);
  ed->StringGrid1MouseUp(MouseButton::Left);
  ed->Dec2Click();  // blue high end 247
  ed->AutoLevelsClick();
  EXPECT_EQ(view.Row(0), "50 0 70");
  EXPECT_EQ(view.Row(1), "100 0 170");
  EXPECT_EQ(view.Row(2), "0 0 247");
}

}  // namespace
}  // namespace tav1::test
