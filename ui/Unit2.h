// TForm2: the image window. Shows the displayed picture in a scrolling view at
// the chosen zoom (1:1 by default, fit to the window, or a step from 1/16 to
// 8x), painting only what is exposed straight from the store it was handed;
// reports presses on the picture and character keys as pick-ups at the picture
// point, opens a single dropped file, and asks "画像ウィンドウを閉じますか？"
// before it hides. Ctrl+wheel zooms around the cursor; "+", "-", "0" (fit)
// and "1" (1:1) zoom around the middle of the view. While backslash (or the
// yen key of Japanese keyboards) is held it shows the opened picture.
#pragma once

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include "core/image/working_image.h"
#include "core/view/zoom.h"

class QPropertyAnimation;
class QGraphicsOpacityEffect;

namespace tav1 {

class Editor;
class TForm2CloseDlg;

// The picture control: the zoomed picture's size, painted from its top-left.
// Its coordinates are content coordinates (picture coordinates at 1:1).
class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent);
  // The store is read at every paint; it must stay alive and in place until
  // the next SetPicture (nullptr: nothing to show).
  void SetPicture(const Store* store) { store_ = store; }
  const Store* Shown() const { return store_; }
  void SetScale(view::Scale s) { scale_ = s; }
  view::Scale Scale() const { return scale_; }
  // The whole picture at 1:1, converted on demand (for checks and tests; the
  // window itself never converts the whole picture).
  QImage Picture() const;
  // The picture pixel under a point of this control.
  QPoint PicturePoint(QPoint content) const;

 signals:
  void MouseDown(Qt::MouseButton button, QPoint picturePoint);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  const Store* store_ = nullptr;
  view::Scale scale_;
  QImage buffer_;  // kept between paints, grown as needed
};

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  TForm2();
  // The close question, created after this window at start-up.
  void SetCloseDlg(TForm2CloseDlg* dlg) { closeDlg_ = dlg; }
  void SetEditor(Editor* editor) { editor_ = editor; }

  QScrollArea* ScrollBox1;
  TImage* Image1;

  // Shows the store (see TImage::SetPicture); repaints at once when the window
  // is shown and the picture keeps its size.
  void SetPicture(const Store* store);
  void SetCrossHair(bool crossHair);
  // The picture's size: a new picture, shown from its top-left corner.
  void SetScrollRange(int width, int height);
  void SetClientSize(int width, int height);
  // Back to the state of a new window: hidden, empty, at its start-up place.
  // The zoom stays.
  void Recreate();
  void SetStartPlace(QPoint place) { startPlace_ = place; }
  bool HasStartPlace() const { return hasStartPlace_; }
  void MarkStartPlaced() { hasStartPlace_ = true; }
  // While the program ends, the window closes without its question (the
  // application's quit closes every window and stops if one refuses).
  void SetClosingWithProgram(bool closing) { closingWithProgram_ = closing; }
  // While off, presses, keys and drops start nothing; scrolling, zooming and
  // painting go on.
  void SetCommandsEnabled(bool enabled) { commandsEnabled_ = enabled; }

  // Zoom; anchor in the scroll view's viewport (the picture point there
  // stays). The user's changes show the zoom label; a zoom read from the
  // settings does not.
  view::Zoom Zoom() const { return state_.zoom(); }
  void SetZoom(view::Zoom z, QPoint anchor, bool announce = true);
  void SetZoom(view::Zoom z) { SetZoom(z, ViewportCentre(), false); }
  bool StepZoom(int direction, QPoint anchor);
  // The small label that shows the zoom for a moment after it changes.
  QLabel* ZoomLabel() const { return zoomLabel_; }

 public slots:
  void Image1MouseDown(Qt::MouseButton button, QPoint picturePoint);

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
  void keyPressEvent(QKeyEvent* event) override;  // FormKeyPress, zoom keys, before/after key
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;  // a lost key release on deactivation
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;  // WMDropFiles
  bool eventFilter(QObject* watched, QEvent* event) override;  // Ctrl+wheel, fit on resize

 private:
  QPoint ViewportCentre() const;
  // Sizes the picture control and the scroll bars after the zoom, the picture
  // or the window changed.
  void Relayout();
  void ShowZoomLabel();

  Editor* editor_ = nullptr;
  TForm2CloseDlg* closeDlg_ = nullptr;
  view::ViewState state_;
  QLabel* zoomLabel_ = nullptr;
  QGraphicsOpacityEffect* zoomFade_ = nullptr;
  QPropertyAnimation* zoomFadeOut_ = nullptr;
  QTimer zoomLabelTimer_;
  QPoint startPlace_;
  bool hasStartPlace_ = false;
  bool closingWithProgram_ = false;
  bool commandsEnabled_ = true;
  bool relayouting_ = false;
  bool sourceKeyHeld_ = false;  // the before/after key is down
  void EndSourceKey();
  int wheelPending_ = 0;  // high-resolution wheels send parts of a notch
};

// The zoom as the label shows it: "100%", "6.25%", "全体表示 12.4%".
QString ZoomText(view::Zoom z, view::Scale s);

}  // namespace tav1
