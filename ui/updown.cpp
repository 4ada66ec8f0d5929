/*
 * Builds two spin-style controls: TUpDown stacks two auto-repeating arrow buttons and turns their
 * clicks, the arrow and page keys and wheel turns into Stepped signals, also catching a buddy
 * widget's keys and wheel through an event filter. TSpinEdit pairs a line edit with a TUpDown
 * whose buddy is that edit, and adds each step to the number typed in the box.
 */
#include "ui/updown.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace tav1 {

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  up_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_ = new QToolButton(this);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
  }
  setFocusPolicy(Qt::TabFocus);
  connect(up_, &QToolButton::clicked, this, &TUpDown::Up);
  connect(down_, &QToolButton::clicked, this, &TUpDown::Down);
  connect(this, &TUpDown::Up, this, [this] { emit Stepped(1); });
  connect(this, &TUpDown::Down, this, [this] { emit Stepped(-1); });
}

void TUpDown::SetBuddy(QWidget* buddy) {
  // The filter moves from the old buddy to the new one, so one widget at a time steps the control;
  // nullptr just unhooks it.
  if (buddy_ != nullptr) buddy_->removeEventFilter(this);
  buddy_ = buddy;
  if (buddy_ != nullptr) buddy_->installEventFilter(this);
}

bool TUpDown::StepByKey(int key) {
  switch (key) {
    case Qt::Key_Up: emit Stepped(1); return true;
    case Qt::Key_Down: emit Stepped(-1); return true;
    case Qt::Key_PageUp: emit Stepped(10); return true;
    case Qt::Key_PageDown: emit Stepped(-10); return true;
    default: return false;
  }
}

void TUpDown::StepByWheel(QWheelEvent* event) {
  // One step per notch (120 eighths of a degree); a fine wheel adds up.
  wheelRest_ += event->angleDelta().y();
  while (wheelRest_ >= 120) {
    wheelRest_ -= 120;
    emit Stepped(1);
  }
  while (wheelRest_ <= -120) {
    wheelRest_ += 120;
    emit Stepped(-1);
  }
  // Accepted even when no step came of it, so the turn does not go on to a parent.
  event->accept();
}

void TUpDown::keyPressEvent(QKeyEvent* event) {
  if (!isEnabled() || !StepByKey(event->key())) QWidget::keyPressEvent(event);
}

void TUpDown::wheelEvent(QWheelEvent* event) {
  if (isEnabled()) StepByWheel(event);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && isEnabled()) {
    // Stepping keys are eaten so the buddy never sees them; other keys reach it unchanged.
    if (event->type() == QEvent::KeyPress && StepByKey(static_cast<QKeyEvent*>(event)->key())) return true;
    if (event->type() == QEvent::Wheel) {
      StepByWheel(static_cast<QWheelEvent*>(event));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  // The lower arrow takes the odd pixel: a height of 21 gives 10 and 11.
  down_->setGeometry(0, half, width(), height() - half);
}

TSpinEdit::TSpinEdit(QWidget* parent) : QWidget(parent) {
  edit_ = new QLineEdit(this);
  arrows_ = new TUpDown(this);
  // The arrows belong to the box: Tab goes from one box straight to the next.
  arrows_->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit_);
  arrows_->SetBuddy(edit_);
  connect(edit_, &QLineEdit::textEdited, this, &TSpinEdit::Changed);
  connect(arrows_, &TUpDown::Stepped, this, &TSpinEdit::Step);
}

void TSpinEdit::SetText(const QString& text) {
  if (edit_->text() == text) return;  // keeps the cursor where the user types
  const QSignalBlocker block(edit_);
  edit_->setText(text);
}

void TSpinEdit::Step(int by) {
  bool ok = false;
  // Text that is not a whole number, empty included, counts as 0: an empty box stepped up shows 1,
  // and "12 " stepped by 10 shows 22.
  const int v = edit_->text().trimmed().toInt(&ok);
  SetText(QString::number((ok ? v : 0) + by));
  // Raised by hand, since SetText blocks the edit's signals.
  emit Changed(edit_->text());
}

void TSpinEdit::resizeEvent(QResizeEvent*) {
  const int arrowWidth = 16;
  edit_->setGeometry(0, 0, width() - arrowWidth, height());
  arrows_->setGeometry(width() - arrowWidth, 0, arrowWidth, height());
}

}  // namespace tav1
