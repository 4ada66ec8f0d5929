// One command at a time, through the real Editor: commands whose events
// arrive while a pass or an open lets events run wait for it and then run in
// order, so a solo switch, an undo or a slider drag can no longer corrupt
// the editing state of the command that is running.
#include <fstream>
#include <sstream>

#include "editor_fixture.h"

namespace tav1::test {
namespace {

class OneCommand : public EditorTest {
 protected:
  // The program started again with this settings file.
  void Restart(const std::string& ini) {
    ed.reset();
    std::ofstream(IniPath(), std::ios::binary) << ini;
    ed = std::make_unique<Editor>(view);
    ed->FormCreate();
  }
  std::string IniPath() const { return Dir() + "/appdata/Quillmoor/TAV1.INI"; }
  std::string IniText() const {
    std::ifstream in(IniPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Runs `events` in the first pump only, as events that came in during it.
  void DuringFirstPump(std::function<void()> events) {
    view.onPump = [this, events = std::move(events), done = false]() mutable {
      if (done) return;
      done = true;
      events();
    };
  }
  void SelectRow(int r) { Select(0, r, 2, r); }

  // Slider 30 with both damping boxes; low ends 11, 22, 33; blue solo.
  void BlueSoloWithDistinctLowEnds() {
    Restart("[Parameter]\r\nR0=11\r\nG0=22\r\nB0=33\r\n[Settings]\r\nSatulation=30\r\nKidoRdc=1\r\nSatuRdc=1\r\n");
    OpenSample();
    SelectRow(2);
    ed->StringGrid1MouseUp(MouseButton::Left);
    ASSERT_EQ(S().SoloFlag, 2);
    ASSERT_EQ(view.Row(2), "33 0 255");
  }
  // Leaving solo through a cell of the red row, then closing the program.
  void ExpectAllChannelsBackAndKeptAtExit() {
    Select(0, 0, 0, 0);
    ed->StringGrid1MouseUp(MouseButton::Left);
    ASSERT_EQ(S().SoloFlag, 3);
    EXPECT_EQ(view.Row(0), "11 0 255");
    EXPECT_EQ(view.Row(1), "22 0 255");
    EXPECT_EQ(view.Row(2), "33 0 255");
    ASSERT_TRUE(ed->FormCloseQuery());
    const std::string ini = IniText();
    for (const char* kept : {"R0=11\r\n", "G0=22\r\n", "B0=33\r\n", "R2=255\r\n", "B2=255\r\n"})
      EXPECT_NE(ini.find(kept), std::string::npos) << kept << "\n" << ini;
  }
};

TEST_F(OneCommand, SoloSwitchedAgainDuringTheSwitchesPassLeavesNoChannelMuted) {
  BlueSoloWithDistinctLowEnds();
  SelectRow(0);  // across the red row ...
  DuringFirstPump([&] {
    SelectRow(1);  // ... and straight away across the green row
    ed->StringGrid1MouseUp(MouseButton::Left);
  });
  ed->StringGrid1MouseUp(MouseButton::Left);
  EXPECT_EQ(S().SoloFlag, 1);
  EXPECT_EQ(view.Row(0), "-- -- --");
  EXPECT_EQ(view.Row(1), "22 0 255");
  EXPECT_EQ(view.Row(2), "-- -- --");
  ExpectAllChannelsBackAndKeptAtExit();
}

TEST_F(OneCommand, UndoDuringASoloSwitchStepsBackAfterIt) {
  BlueSoloWithDistinctLowEnds();
  SelectRow(0);
  DuringFirstPump([&] { ed->UndoClick(); });
  ed->StringGrid1MouseUp(MouseButton::Left);
  // The switch recorded leaving blue solo, then red solo; the undo went back
  // from red solo to the state between.
  EXPECT_EQ(S().SoloFlag, 3);
  EXPECT_TRUE(S().UndoFlag);
  for (int c = 0; c < 3; ++c) EXPECT_NE(Low(c), 256) << c;
  EXPECT_EQ(view.Row(0), "11 0 255");
  ExpectAllChannelsBackAndKeptAtExit();
}

// Two grid events during one pass: each acts on the selection it left, not on
// the one the grid shows when the pass has ended.
TEST_F(OneCommand, EachWaitingGridEventActsOnItsOwnSelection) {
  OpenSample();
  DuringFirstPump([&] {
    SelectRow(1);
    ed->StringGrid1KeyUp(kKeyDown);  // a Shift+arrow ending on the green row
    Select(2, 1, 2, 1);
    ed->StringGrid1MouseUp(MouseButton::Left);  // then a click on green's high end
  });
  ed->ApplyClick();
  EXPECT_EQ(S().SoloFlag, 1);  // the row went solo ...
  EXPECT_EQ(S().SavedSelection, (GridRect{2, 1, 2, 1}));  // ... and the cell of the solo row was taken
  EXPECT_EQ(view.selection, (GridRect{2, 1, 2, 1}));
}

// Twenty slider positions arrive while passes run, ten during the first and
// ten during the next: each burst costs one pass, and the picture ends with
// the last position.
TEST_F(OneCommand, SliderBurstDuringPassesEndsWithTheLastPosition) {
  OpenSample();
  int pumps = 0, next = 11;
  view.onPump = [&] {
    if (++pumps > 2) return;
    for (int i = 0; i < 10; ++i) ed->TrackBar1Change(next++);
    EXPECT_EQ(view.hint, std::to_string((next - 1) / 10) + "." + std::to_string((next - 1) % 10));
  };
  const int before = view.pictures;
  ed->TrackBar1Change(40);
  view.onPump = nullptr;
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(view.pictures - before, 3);  // the first pass and two more
  EXPECT_EQ(S().TrackBar1, 30);
  EXPECT_EQ(view.shown[ValueControl::TrackBar1], 30);
  EXPECT_TRUE(view.timerRunning);
  const Store shown = view.picture;
  ed->ApplyClick();
  EXPECT_EQ(view.picture, shown);  // made at 30
}

TEST_F(OneCommand, AStepPressedDuringAnOpenActsOnTheNewPictureAfterIt) {
  OpenSample("first.bmp");
  DuringFirstPump([&] { ed->IncBtn1Click(); });
  OpenSample("second.bmp");
  EXPECT_EQ(S().names.OpenedName, "second.bmp");
  EXPECT_EQ(Low(0), 1);
  EXPECT_EQ(S().history.UndoCounter(), 2);  // the new picture's history, then the step
}

TEST_F(OneCommand, ClosingDuringAPassWaitsForItsEnd) {
  OpenSample();
  bool allowed = true;
  DuringFirstPump([&] { allowed = ed->FormCloseQuery(); });
  ed->ApplyClick();
  EXPECT_FALSE(allowed);
  EXPECT_EQ(view.closeRequests, 1);  // asked again once the apply had ended
}

}  // namespace
}  // namespace tav1::test
