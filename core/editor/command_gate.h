// One command at a time. Long operations (pixel passes, opens with their
// histogram count, rotation, the PNG write) let window events run while they
// work; a user command arriving there must not run inside them, where it
// would change the parameters, the stores or the history under the running
// one. The gate tells apart:
// - a handler called by the Editor's own code inside a running command (it
//   runs, as part of that command);
// - a handler called from a window event while a command runs (from the
//   pump, or from a modal dialog's loop for handlers that only events call):
//   a view action runs at once, any other command is kept and runs, in the
//   order the events came, when the running command has ended;
// - a handler called while nothing runs: it runs.
// A kept command carries its arguments by value, as they were when its event
// came. Of the commands marked Newest only the last one kept waits (the
// slider: the newest position wins).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

namespace tav1 {

// The Editor's commands, as the gate tells them apart.
enum class Command {
  // View actions: run at once, also inside a running command.
  FormMouseUp,        // end of a slider drag
  AutoApplyCB1Click,  // decides only how later commands follow up
  ShowSettings,       // Setting1Click, Button1Click
  WindowAll_00Click,
  OpenFolder,         // OpenExeDir1Click, OpenIniDir1Click
  ShowSource,         // the opened picture shown while a key or button is held
  // Commands that change the editing state.
  TrackBar1Change,
  SatuResetBtn1Click,
  DampingBox,
  ApplyClick,
  Timer1Timer,
  FormClick,
  StepButton,
  Preset,  // gamma presets, "下端=0", "上端=255"
  AutoLevels,
  AllClear1Click,
  GridMouseUp,
  SettingsChoice,  // the settings dialog's radio groups and combo boxes
  Undo,
  Redo,
  MemoryWrite,
  MemoryCall,
  PickUp,
  GraphShow1Click,
  CheckFile1,
  Open,  // OpenButton1Click
  Drop,  // on the main window or the image window
  Paste1Click,
  Copy1Click,
  Save,
  Rotate,
  ShrinkMenu1Click,
  Exit1Click,
  CloseQuery,
};

class CommandGate {
 public:
  enum class Policy {
    Live,    // runs at once
    Queue,   // kept, runs in order
    Newest,  // kept; replaces a kept one of the same command
  };
  enum class Caller {
    EditorToo,  // the Editor's own code calls it inside its commands
    EventOnly,  // only window events call it
  };
  struct Rule {
    Policy policy;
    Caller caller;
  };
  static Rule RuleOf(Command c);

  // Called first by every handler: true when it is to run now. Otherwise the
  // call was kept, and `again` runs it later (from Drain).
  bool Admit(Command c, std::function<void()> again);

  // A handler is running (the Editor's boundary around each handler).
  void EnterHandler() { ++depth_; }
  void LeaveHandler() { --depth_; }
  // Window events may run (the pump): handlers called from there start a
  // nesting of their own.
  int EnterEventLoop() {
    const int saved = depth_;
    depth_ = 0;
    ++loops_;
    return saved;
  }
  void LeaveEventLoop(int saved) {
    --loops_;
    depth_ = saved;
  }
  int Depth() const { return depth_; }
  int EventLoops() const { return loops_; }
  // No command is running: neither a handler nor an event loop inside one.
  bool Idle() const { return depth_ == 0 && loops_ == 0; }

  // Runs the kept commands in order while nothing else runs, those kept
  // meanwhile included. Does nothing when called from inside it.
  void Drain();
  bool Waiting(Command c) const;
  std::size_t WaitingCount() const { return kept_.size(); }

 private:
  struct Kept {
    Command command;
    std::function<void()> again;
  };
  std::deque<Kept> kept_;
  int depth_ = 0;  // handler nesting in the current event loop
  int loops_ = 0;  // event loops entered from inside handlers
  bool draining_ = false;
};

}  // namespace tav1
