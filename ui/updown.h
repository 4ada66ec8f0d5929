// Small up/down arrow pairs: TUpDown on its own (bound to a read-only text by
// its owner) and TSpinEdit, a whole-number box that may also be empty or hold
// any typed text.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace tav1 {

// Steps like a spin box: the arrows step by one, and so do the Up and Down
// keys and each notch of the wheel, over the control or its buddy; Page Up
// and Page Down step by ten.
class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent);
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }
  // The box the arrows belong to: its keys and wheel step too.
  void SetBuddy(QWidget* buddy);

 signals:
  void Up();
  void Down();
  // Every step, by the arrows, the keys or the wheel: +1, -1, +10 or -10.
  void Stepped(int by);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool StepByKey(int key);
  void StepByWheel(QWheelEvent* event);
  QToolButton* up_;
  QToolButton* down_;
  QWidget* buddy_ = nullptr;
  int wheelRest_ = 0;  // wheel angle not yet turned into a step
};

class TSpinEdit : public QWidget {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent);
  QString Text() const { return edit_->text(); }
  // Writes the box without raising Changed.
  void SetText(const QString& text);
  QLineEdit* Edit() const { return edit_; }
  TUpDown* Arrows() const { return arrows_; }

 signals:
  // The user typed or pressed an arrow; the box holds the new text.
  void Changed(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Step(int by);
  QLineEdit* edit_;
  TUpDown* arrows_;
};

}  // namespace tav1
