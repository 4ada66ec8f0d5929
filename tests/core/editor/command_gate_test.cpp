// The command gate on its own: which calls run, which wait, and in what
// order the waiting ones run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/editor/command_gate.h"

namespace tav1 {
namespace {

struct GateTest : ::testing::Test {
  CommandGate gate;
  std::vector<std::string> ran;
  // A handler as the Editor writes it: asks the gate, then runs (`body` runs
  // inside it, for events that arrive while it works).
  void Call(Command c, const std::string& name, std::function<void()> body = {}) {
    if (!gate.Admit(c, [this, c, name, body] { Call(c, name, body); })) return;
    gate.EnterHandler();
    ran.push_back(name);
    if (body) body();
    gate.LeaveHandler();
    gate.Drain();
  }
  // Events arriving while a command lets them run.
  void InPump(const std::function<void()>& events) {
    const int saved = gate.EnterEventLoop();
    events();
    gate.LeaveEventLoop(saved);
  }
};

TEST_F(GateTest, EventsDuringACommandWaitAndRunInOrderWhenItEnds) {
  Call(Command::StepButton, "step with its pass", [&] {
    InPump([&] {
      Call(Command::GridMouseUp, "grid");
      Call(Command::FormMouseUp, "end of drag");  // a view action runs at once
      Call(Command::Undo, "undo");
      Call(Command::TrackBar1Change, "slider 20");
      Call(Command::StepButton, "step");
      Call(Command::TrackBar1Change, "slider 30");  // the newest position replaces the waiting one
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"step with its pass", "end of drag"}));
    EXPECT_EQ(gate.WaitingCount(), 4u);
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"step with its pass", "end of drag", "grid", "undo", "step", "slider 30"}));
  EXPECT_EQ(gate.WaitingCount(), 0u);
}

TEST_F(GateTest, TheEditorsOwnCallsRunInsideTheCommandButEventOnlyOnesWait) {
  Call(Command::Undo, "undo", [&] {
    Call(Command::TrackBar1Change, "slider set from the history entry");  // the Editor's own call
    Call(Command::ApplyClick, "its apply");
    // A modal dialog's loop inside the command lets timers through; a
    // handler that only events call is an event there.
    Call(Command::Timer1Timer, "timer");
    Call(Command::Redo, "redo");
    EXPECT_EQ(ran.size(), 3u);
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"undo", "slider set from the history entry", "its apply", "timer", "redo"}));
}

TEST_F(GateTest, CommandsKeptWhileDrainingRunAfterTheOnesAlreadyWaiting) {
  Call(Command::ApplyClick, "apply", [&] {
    InPump([&] {
      Call(Command::StepButton, "first", [&] { InPump([&] { Call(Command::PickUp, "pick-up during first"); }); });
      Call(Command::StepButton, "second");
    });
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"apply", "first", "second", "pick-up during first"}));
}

}  // namespace
}  // namespace tav1
