/*
 * Turns presses and releases of the keys that click a push button into KeyRepeatFilter keys and
 * swallows those the filter refuses; every other event passes through untouched.
 */
#include "ui/step_keys.h"

#include <QKeyEvent>

#include "ui/platform.h"

namespace tav1 {

bool StepKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QObject::eventFilter(watched, event);
  const auto* ke = static_cast<const QKeyEvent*>(event);
  // The keys that click a push button.
  const int key = ke->key();
  if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Select)
    return QObject::eventFilter(watched, event);
  KeyRepeatFilter::Key k;
  k.press = type == QEvent::KeyPress;
  k.key = key;
  k.time = ke->timestamp();
  k.markedRepeat = ke->isAutoRepeat();
  // Only releases ask the X11 server whether the key is still down; a press leaves heldNow unset.
  if (!k.press) k.heldNow = platform::KeyHeldNow(ke->nativeScanCode());
  return !filter_.Pass(k);
}

}  // namespace tav1
