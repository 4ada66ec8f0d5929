#include "core/editor/command_gate.h"

#include <algorithm>
#include <utility>

namespace tav1 {

CommandGate::Rule CommandGate::RuleOf(Command c) {
  using P = Policy;
  using C = Caller;
  switch (c) {
    case Command::FormMouseUp:
    case Command::AutoApplyCB1Click:
    case Command::ShowSettings:
    case Command::WindowAll_00Click:
    case Command::OpenFolder:
    case Command::ShowSource:
      return {P::Live, C::EventOnly};
    // The slider's newest position is the one the picture must end with; a
    // timer that fired twice records once; an apply shows the state it finds.
    case Command::TrackBar1Change:
    case Command::ApplyClick:
      return {P::Newest, C::EditorToo};
    case Command::Timer1Timer:
      return {P::Newest, C::EventOnly};
    case Command::DampingBox:
    case Command::GridMouseUp:
    case Command::SettingsChoice:
    case Command::CheckFile1:
      return {P::Queue, C::EditorToo};
    case Command::SatuResetBtn1Click:
    case Command::FormClick:
    case Command::StepButton:
    case Command::Preset:
    case Command::AutoLevels:
    case Command::AllClear1Click:
    case Command::Undo:
    case Command::Redo:
    case Command::MemoryWrite:
    case Command::MemoryCall:
    case Command::PickUp:
    case Command::GraphShow1Click:
    case Command::Open:
    case Command::Drop:
    case Command::Paste1Click:
    case Command::Copy1Click:
    case Command::Save:
    case Command::Rotate:
    case Command::ShrinkMenu1Click:
    case Command::Exit1Click:
      return {P::Queue, C::EventOnly};
    case Command::CloseQuery:
      // Also asked from inside "終了(&E)"; from an event it is retried later.
      return {P::Queue, C::EditorToo};
  }
  return {P::Queue, C::EventOnly};
}

bool CommandGate::Admit(Command c, std::function<void()> again) {
  const Rule r = RuleOf(c);
  if (r.policy == Policy::Live) return true;
  // From the pump every handler arrives with no handler of its own loop
  // running; inside a handler only the Editor's own calls arrive, except
  // those that only events make (a modal dialog's loop lets them through).
  const bool fromEvent = (depth_ == 0 && loops_ > 0) || (depth_ > 0 && r.caller == Caller::EventOnly);
  if (!fromEvent) return true;
  if (r.policy == Policy::Newest)
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [c](const Kept& k) { return k.command == c; }),
                kept_.end());
  kept_.push_back(Kept{c, std::move(again)});
  return false;
}

void CommandGate::Drain() {
  if (draining_ || !Idle()) return;
  draining_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{draining_};
  while (!kept_.empty()) {
    Kept k = std::move(kept_.front());
    kept_.pop_front();
    k.again();
  }
}

bool CommandGate::Waiting(Command c) const {
  return std::any_of(kept_.begin(), kept_.end(), [c](const Kept& k) { return k.command == c; });
}

}  // namespace tav1
