// Keeps a held key from clicking the step buttons more than once per press
// (core/editor/key_repeat.h says how the repeats are told apart).
#pragma once

#include <QObject>

#include "core/editor/key_repeat.h"

namespace tav1 {

class StepKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyRepeatFilter filter_;
};

}  // namespace tav1
