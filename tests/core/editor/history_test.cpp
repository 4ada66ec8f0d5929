// Undo, redo and recording through the real Editor: the counters after the
// user's actions, the dialog texts of refused steps and the restored values.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace tav1::test {
namespace {

// The four values read back from S().history after a scenario, in the order of the table's brace
// lists; {150, 51, 50, 99} means UndoCounter 150, CrntIdx 51, DispIdx 50 and UndoRedoTimes 99.
struct Counters {
  int UndoCounter, CrntIdx, DispIdx, UndoRedoTimes;
};

// One table row: a name for gtest, the user's actions on the opened sample, the counters expected
// afterwards and the refusal texts expected in view.edgeTexts.
struct Scenario {
  const char* name;
  std::function<void(Editor&, FakeView&)> actions;
  Counters expected;
  std::vector<std::string> edgeTexts;  // TUndoRedoEdge texts shown, in order
};

// Cases are known by their names (a byte dump would name them by addresses).
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

// One IncBtn1Click per step. In automatic mode each step adds one entry: a single step after load
// takes UndoCounter from 1 to 2.
void Steps(Editor& e, int n) {
  for (int i = 0; i < n; ++i) e.IncBtn1Click();
}
void Undos(Editor& e, int n) {
  for (int i = 0; i < n; ++i) e.UndoClick();
}

const char* const kNoUndo = "これ以上の Undo はありません";
const char* const kNoRedo = "これ以上の Redo はありません";

class HistoryScenario : public EditorTest, public ::testing::WithParamInterface<Scenario> {};

// Every scenario starts from the state after loading, where UndoCounter and CrntIdx are both 1.
TEST_P(HistoryScenario, CountersAndRefusals) {
  OpenSample();
  const Scenario& sc = GetParam();
  sc.actions(*ed, view);
  const History& h = S().history;
  EXPECT_EQ(h.UndoCounter(), sc.expected.UndoCounter);
  EXPECT_EQ(h.CrntIdx(), sc.expected.CrntIdx);
  EXPECT_EQ(h.DispIdx(), sc.expected.DispIdx);
  EXPECT_EQ(h.UndoRedoTimes(), sc.expected.UndoRedoTimes);
  // The whole list is compared, so the number and order of refusals both count, and an empty list
  // means no refusal was shown.
  EXPECT_EQ(view.edgeTexts, sc.edgeTexts);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, HistoryScenario,
    ::testing::Values(
        Scenario{"AfterLoadUndoAndRedoAreRefused",
                 [](Editor& e, FakeView&) {
                   e.UndoClick();
                   e.RedoClick();
                 },
                 {1, 1, 0, 0},
                 {kNoUndo, kNoRedo}},
        Scenario{"OneStepIsRecordedBeforeApplying", [](Editor& e, FakeView&) { Steps(e, 1); },
                 {2, 2, 1, 0},
                 {}},
        Scenario{"OneStepThenUndoTwiceRedoTwice",
                 [](Editor& e, FakeView&) {
                   Steps(e, 1);
                   Undos(e, 2);
                   e.RedoClick();
                   e.RedoClick();
                 },
                 {2, 2, 1, 0},
                 {kNoUndo, kNoRedo}},
        Scenario{"UndoTwiceThenChangeDiscardsTheRedoTail",
                 [](Editor& e, FakeView&) {
                   Steps(e, 3);  // UndoCounter 4
                   Undos(e, 2);
                   Steps(e, 1);  // 4 - 2 undone, + 1 new entry
                   // This redo is refused because the new step dropped the two undone entries,
                   // which leaves counters 3, 3, 2.
                   e.RedoClick();
                 },
                 {3, 3, 2, 0},
                 {kNoRedo}},
        Scenario{"RingFullAllowsNinetyNineUndos",
                 [](Editor& e, FakeView&) {
                   // 149 steps after load give UndoCounter 150. Only 99 of the 100 undos succeed
                   // (UndoRedoTimes 99) and the hundredth is refused, so CrntIdx ends at 150 - 99
                   // = 51.
                   Steps(e, 149);
                   Undos(e, 100);
                 },
                 {150, 51, 50, 99},
                 {kNoUndo}},
        Scenario{"SecondRightClickRecordsNothing",
                 [](Editor& e, FakeView&) {
                   // The counters stay at their loaded values {1, 1, 0, 0}, and neither click
                   // shows a refusal.
                   e.FormClick(MouseButton::Right);
                   e.FormClick(MouseButton::Left);
                 },
                 {1, 1, 0, 0},
                 {}},
        Scenario{"ManualModeRecordsOnlyOnRightClickAndCountsUndoneEntries",
                 [](Editor& e, FakeView&) {
                   // In manual mode steps add nothing and a right click records. The last entry is
                   // written at slot 1, yet UndoCounter reaches 3, so UndoCounter and CrntIdx end
                   // apart.
                   e.MakeHistoryModeClick(1);
                   Steps(e, 2);  // no recording
                   e.FormClick(MouseButton::Right);  // UndoCounter 2
                   e.UndoClick();                     // shows slot 0
                   Steps(e, 1);  // leaves undo mode without recording
                   e.FormClick(MouseButton::Right);  // written at slot 1, counted as a third
                 },
                 {3, 2, 1, 0},
                 {}}),
    [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

TEST_F(EditorTest, UndoAndRedoRestoreValuesAndControls) {
  OpenSample();
  ed->IncBtn1Click();
  // The slider starts a timer. Timer1Timer records the entry and stops it, so UndoCounter is 3:
  // load, the step and the timer's entry.
  ed->SetTrackBar1Position(25);  // applies; recorded only by the timer
  EXPECT_TRUE(view.timerRunning);
  ed->Timer1Timer();
  EXPECT_FALSE(view.timerRunning);
  EXPECT_EQ(view.LastStatus(), "Undo　作成");
  EXPECT_EQ(S().history.UndoCounter(), 3);

  // The first undo restores only the slider (10) while the step's low end stays 1. The second undo
  // reverts the step.
  ed->UndoClick();
  EXPECT_EQ(S().TrackBar1, 10);
  EXPECT_EQ(view.shown[ValueControl::TrackBar1], 10);
  EXPECT_EQ(Low(0), 1);
  ed->UndoClick();
  EXPECT_EQ(Low(0), 0);
  EXPECT_EQ(view.Row(0), "0 0 255");
  ed->RedoClick();
  EXPECT_EQ(Low(0), 1);
  // After a redo, UndoFlag stays set, both restoring flags are clear and the Undo control is
  // enabled again.
  EXPECT_TRUE(S().UndoFlag);
  EXPECT_FALSE(S().IsRestoring);
  EXPECT_FALSE(S().Undoing);
  EXPECT_TRUE(view.enabled[EnableTarget::Undo]);
}

TEST_F(EditorTest, RecordingIdenticalStateSaysSo) {
  OpenSample();
  ed->FormClick(MouseButton::Right);
  // One right click on an unchanged state pushes two statuses: the creation text first, then the
  // identical-state text.
  EXPECT_EQ(view.statuses[view.statuses.size() - 2], "Undo　作成");
  EXPECT_EQ(view.LastStatus(), "Undo　不作成（同じ設定値）");
}

// With automatic application off, undo restores the values and the grid row but makes no picture,
// so both the picture count and MemStBmp2 stay unchanged.
TEST_F(EditorTest, UndoWithoutAutomaticApplicationLeavesTheImage) {
  OpenSample();
  ed->IncBtn1Click();
  ed->AutoApplyCB1Click(false);
  const Store before = S().img.MemStBmp2;
  const int pictures = view.pictures;
  ed->UndoClick();
  EXPECT_EQ(Low(0), 0);
  EXPECT_EQ(view.Row(0), "0 0 255");
  EXPECT_EQ(view.pictures, pictures);
  EXPECT_EQ(S().img.MemStBmp2, before);
}

}  // namespace
}  // namespace tav1::test
