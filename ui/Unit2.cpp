/*
 * Shows the Editor's picture at a zoom inside a scroll area and passes clicks, character keys, the
 * before/after key and dropped files to the Editor. TImage draws only the exposed part of the
 * picture at the current scale, into a reused buffer. TForm2 keeps zoom, viewport and scroll in
 * state_ and copies them onto the widgets in Relayout. Keyboard and Ctrl+wheel zoom go through
 * SetZoom or StepZoom, which first read the live viewport and scroll positions into state_ and
 * then show a corner label that fades out.
 */
#include "ui/Unit2.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWheelEvent>

#include "core/editor/editor.h"
#include "core/view/render.h"
#include "ui/Dialog3.h"
#include "ui/dialog_seam.h"
#include "ui/look.h"
#include "ui/picture.h"
#include "ui/platform.h"

namespace tav1 {

namespace {

// The zoom label stays this long before it fades.
constexpr int kZoomLabelMs = 1200;
// Length of the fade from full opacity to none; the label hides once the fade finishes.
constexpr int kZoomFadeMs = 400;
// One wheel notch.
constexpr int kWheelStep = 120;

}  // namespace

// Shows a fit scale with one decimal and any other scale with two, then trims trailing zeros. For
// example, 1/2 gives "50.00" and then "50%", and 1/3 gives "33.33%". A fit scale also gets a
// leading label.
QString ZoomText(view::Zoom z, view::Scale s) {
  QString n = QString::number(100.0 * s.num / s.den, 'f', z.fit ? 1 : 2);
  while (n.contains(QLatin1Char('.')) && (n.endsWith(QLatin1Char('0')) || n.endsWith(QLatin1Char('.')))) n.chop(1);
  return (z.fit ? look::Q("全体表示 ") : QString()) + n + QLatin1Char('%');
}

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget* parent) : QWidget(parent) {
  // Every paint covers its whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Returns an empty image when no store is set.
QImage TImage::Picture() const { return store_ != nullptr ? ImageFromStore(*store_) : QImage(); }

// Maps a pixel of the zoomed content to the picture pixel under it at the current scale.
QPoint TImage::PicturePoint(QPoint content) const {
  return QPoint(view::PictureCoord(content.x(), scale_), view::PictureCoord(content.y(), scale_));
}

void TImage::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect exposed = event->rect();
  view::PictureView pic;
  QRect drawn;
  // If there is no store or the picture cannot be read, drawn stays empty and the whole exposed
  // area is filled with the background.
  if (store_ != nullptr && view::ReadPicture(store_->data(), store_->size(), pic)) {
    // Clips the exposed area to the zoomed picture's extent.
    drawn = exposed & QRect(0, 0, view::ContentExtent(pic.width, scale_), view::ContentExtent(pic.height, scale_));
  }
  if (!drawn.isEmpty()) {
    // The buffer only grows, each side to the larger of its old and new size, so it is reused
    // across paints.
    if (buffer_.width() < drawn.width() || buffer_.height() < drawn.height())
      buffer_ = QImage(std::max(buffer_.width(), drawn.width()), std::max(buffer_.height(), drawn.height()),
                       QImage::Format_RGB32);
    // Renders the drawn area into the buffer's top-left corner, which is then copied to
    // drawn.topLeft.
    view::RenderView(pic, scale_, view::Rect{drawn.x(), drawn.y(), drawn.width(), drawn.height()},
                     view::Target{buffer_.bits(), buffer_.bytesPerLine(), view::PixelFormat::Bgrx32});
    p.drawImage(drawn.topLeft(), buffer_, QRect(QPoint(0, 0), drawn.size()));
  }
  // Fills everything outside the picture, because WA_OpaquePaintEvent means nothing erases it
  // beforehand.
  for (const QRect& r : QRegion(exposed).subtracted(QRegion(drawn))) p.fillRect(r, palette().window());
}

void TImage::mousePressEvent(QMouseEvent* event) {
  // The position is converted to picture coordinates before it leaves the control.
  emit MouseDown(event->button(), PicturePoint(event->position().toPoint()));
}

// ---------------------------------------------------------------- TForm2

TForm2::TForm2() {
  setWindowIcon(look::WindowIcon());
  // The window has minimise and close buttons but no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(447, 295);
  setAcceptDrops(true);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  // Image1 keeps the size Relayout gives it, so the scroll ranges follow the zoomed content.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1 = new TImage(ScrollBox1);
  Image1->resize(0, 0);
  ScrollBox1->setWidget(Image1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ScrollBox1);
  SetCrossHair(false);
  connect(Image1, &TImage::MouseDown, this, &TForm2::Image1MouseDown);
  // A wheel turned over the picture reaches the picture control first, then
  // the viewport.
  Image1->installEventFilter(this);
  ScrollBox1->viewport()->installEventFilter(this);

  // A child of the window, not of the scroll area, so it stays in the top-right corner whatever
  // the scroll position. Clicks pass through it to the picture.
  zoomLabel_ = new QLabel(this);
  zoomLabel_->setFont(look::UiFont(12));
  zoomLabel_->setStyleSheet(QStringLiteral(
      "QLabel { background: rgba(20, 28, 38, 170); color: white; padding: 2px 7px; border-radius: 3px; }"));
  zoomLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  zoomFade_ = new QGraphicsOpacityEffect(zoomLabel_);
  zoomLabel_->setGraphicsEffect(zoomFade_);
  zoomFadeOut_ = new QPropertyAnimation(zoomFade_, "opacity", this);
  zoomFadeOut_->setDuration(kZoomFadeMs);
  zoomFadeOut_->setStartValue(1.0);
  zoomFadeOut_->setEndValue(0.0);
  connect(zoomFadeOut_, &QPropertyAnimation::finished, zoomLabel_, &QWidget::hide);
  zoomLabelTimer_.setSingleShot(true);
  // When the timer expires, the fade starts; when the fade finishes, the label is hidden.
  connect(&zoomLabelTimer_, &QTimer::timeout, zoomFadeOut_, [this] { zoomFadeOut_->start(); });
  zoomLabel_->hide();
  Relayout();
}

// If the decoded picture's size differs from the size state_ holds, state_ takes the real size and
// relayouts.
void TForm2::SetPicture(const Store* store) {
  Image1->SetPicture(store);
  view::PictureView pic;
  if (store != nullptr && view::ReadPicture(store->data(), store->size(), pic) &&
      (pic.width != state_.PictureWidth() || pic.height != state_.PictureHeight())) {
    // A picture of another size than the loader announced must still be reachable.
    state_.SetPicture(pic.width, pic.height);
    Relayout();
    Image1->update();
    return;
  }
  // An apply shows its result before the next command starts.
  if (isVisible())
    Image1->repaint();
  else
    Image1->update();
}

void TForm2::SetCrossHair(bool crossHair) {
  Image1->setCursor(crossHair ? Qt::CrossCursor : Qt::ArrowCursor);
}

// Takes the picture size announced before the picture itself arrives.
void TForm2::SetScrollRange(int width, int height) {
  state_.SetPicture(width, height);
  Relayout();
}

// Each side is clamped to at least 1.
void TForm2::SetClientSize(int width, int height) { resize(std::max(width, 1), std::max(height, 1)); }

void TForm2::Recreate() {
  hide();
  // A new native window, as for the first show: a hidden X11 window has no
  // frame, so moving the old one put its client area, not its frame, at the
  // start-up place, and that place then crept by the frame at every exit.
  destroy(true, true);
  setWindowState(Qt::WindowNoState);
  Image1->SetPicture(nullptr);
  state_.SetPicture(0, 0);
  setWindowTitle(QString());
  SetCrossHair(false);
  resize(447, 295);
  Relayout();
  // Returns to the remembered start place only if one is recorded.
  if (hasStartPlace_) move(startPlace_);
}

// The viewport centre, in viewport coordinates, is the anchor for keyboard zoom.
QPoint TForm2::ViewportCentre() const {
  const QSize v = ScrollBox1->viewport()->size();
  return QPoint(v.width() / 2, v.height() / 2);
}

void TForm2::Relayout() {
  // Guards against re-entry: changing scroll bar policies or resizing Image1 can resize the
  // viewport, whose Resize event calls Relayout again through eventFilter.
  if (relayouting_) return;
  relayouting_ = true;
  // A fit is made for the whole client area and needs no scroll bar, unless
  // the window is too small even for the smallest scale.
  const bool fit = state_.zoom().fit;
  // In fit mode, the size without scroll bars is used so the fit is computed for the whole client
  // area.
  const QSize vp = fit ? ScrollBox1->maximumViewportSize() : ScrollBox1->viewport()->size();
  state_.SetViewport(vp.width(), vp.height());
  const QSize content(state_.ContentWidth(), state_.ContentHeight());
  // For example, in fit mode with content 400x300 and a viewport 447x295, the height exceeds the
  // viewport and scroll bars come back.
  const bool bars = !fit || content.width() > vp.width() || content.height() > vp.height();
  const Qt::ScrollBarPolicy policy = bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  ScrollBox1->setHorizontalScrollBarPolicy(policy);
  ScrollBox1->setVerticalScrollBarPolicy(policy);
  Image1->SetScale(state_.scale());
  if (Image1->size() != content) Image1->resize(content);
  // Scroll values are set after Image1 is resized, so the new ranges already hold them.
  ScrollBox1->horizontalScrollBar()->setValue(state_.ScrollX());
  ScrollBox1->verticalScrollBar()->setValue(state_.ScrollY());
  relayouting_ = false;
}

void TForm2::SetZoom(view::Zoom z, QPoint anchor, bool announce) {
  const QSize vp = ScrollBox1->viewport()->size();
  state_.SetViewport(vp.width(), vp.height());
  // The user may have scrolled with the bars, which state_ does not see, so the live positions are
  // read before zooming.
  state_.SetScroll(ScrollBox1->horizontalScrollBar()->value(), ScrollBox1->verticalScrollBar()->value());
  state_.SetZoom(z, anchor.x(), anchor.y());
  Relayout();
  Image1->update();
  if (announce) ShowZoomLabel();
}

bool TForm2::StepZoom(int direction, QPoint anchor) {
  const QSize vp = ScrollBox1->viewport()->size();
  state_.SetViewport(vp.width(), vp.height());
  state_.SetScroll(ScrollBox1->horizontalScrollBar()->value(), ScrollBox1->verticalScrollBar()->value());
  // Returns false when state_ refuses the step. The label is still shown so the current scale
  // stays visible.
  const bool stepped = state_.StepZoom(direction, anchor.x(), anchor.y());
  if (stepped) {
    Relayout();
    Image1->update();
  }
  ShowZoomLabel();
  return stepped;
}

void TForm2::ShowZoomLabel() {
  // Repeated steps stop any fade in progress, restore full opacity and restart the timer.
  zoomFadeOut_->stop();
  zoomFade_->setOpacity(1.0);
  zoomLabel_->setText(ZoomText(state_.zoom(), state_.scale()));
  zoomLabel_->adjustSize();
  // The label sits 8 px in from the top-right corner, clamped to 0 on a narrow window.
  zoomLabel_->move(std::max(0, width() - zoomLabel_->width() - 8), 8);
  zoomLabel_->show();
  zoomLabel_->raise();
  zoomLabelTimer_.start(kZoomLabelMs);
}

void TForm2::Image1MouseDown(Qt::MouseButton button, QPoint picturePoint) {
  if (editor_ == nullptr || !commandsEnabled_) return;
  // Any button other than right or middle is passed on as Left.
  const MouseButton b = button == Qt::RightButton    ? MouseButton::Right
                        : button == Qt::MiddleButton ? MouseButton::Middle
                                                     : MouseButton::Left;
  editor_->Image1MouseDown(b, picturePoint.x(), picturePoint.y());
}

void TForm2::closeEvent(QCloseEvent* event) {
  // Closing along with the program skips the question.
  if (closingWithProgram_) {
    event->accept();
    return;
  }
  // An allowed close hides the window; it keeps its picture.
  const bool yes = closeDlg_ != nullptr && DialogSeam::Current().Exec(*closeDlg_) == mrYes;
  if (yes) {
    event->ignore();
    hide();
  } else {
    event->ignore();
  }
}

namespace {
bool IsSourceKey(const QKeyEvent* e) { return e->key() == Qt::Key_Backslash || e->key() == Qt::Key_yen; }
}  // namespace

void TForm2::keyPressEvent(QKeyEvent* event) {
  // The before/after key is a view key like the zoom keys: it never picks up.
  if (IsSourceKey(event)) {
    // Auto-repeat is ignored, so the Editor hears one start per press.
    if (!event->isAutoRepeat() && editor_ != nullptr) {
      sourceKeyHeld_ = true;
      editor_->ShowSourceWhileHeld(true);
    }
    return;
  }
  // The zoom keys are the window's own; every other character key picks up.
  switch (event->key()) {
    case Qt::Key_Plus: StepZoom(+1, ViewportCentre()); return;
    case Qt::Key_Minus: StepZoom(-1, ViewportCentre()); return;
    case Qt::Key_0: SetZoom(view::Zoom::Fit(), ViewportCentre()); return;
    case Qt::Key_1: SetZoom(view::Zoom::OneToOne(), ViewportCentre()); return;
    default: break;
  }
  // Keys without text, such as arrows, go to the base class, as does everything while commands are
  // off.
  if (event->text().isEmpty() || editor_ == nullptr || !commandsEnabled_) {
    QWidget::keyPressEvent(event);
    return;
  }
  // The picture pixel under the cursor, so that it agrees with a click there
  // at any zoom and scroll position.
  const QPoint at = Image1->PicturePoint(Image1->mapFromGlobal(QCursor::pos()));
  editor_->Form2KeyPress(at.x(), at.y());
}

void TForm2::keyReleaseEvent(QKeyEvent* event) {
  if (IsSourceKey(event)) {
    if (!event->isAutoRepeat()) EndSourceKey();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void TForm2::EndSourceKey() {
  // sourceKeyHeld_ makes the end run once, however many of release, deactivation and hide arrive.
  if (!sourceKeyHeld_) return;
  sourceKeyHeld_ = false;
  if (editor_ != nullptr) editor_->ShowSourceWhileHeld(false);
}

// A window that loses the keyboard never hears the release.
void TForm2::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) EndSourceKey();
}

void TForm2::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden window gets no key release either, so hiding ends the held state.
  EndSourceKey();
}

void TForm2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps the label in its corner while the window is resized.
  if (zoomLabel_->isVisible()) zoomLabel_->move(std::max(0, width() - zoomLabel_->width() - 8), 8);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    auto* we = static_cast<QWheelEvent*>(event);
    if (we->modifiers() & Qt::ControlModifier) {
      // Deltas accumulate until a whole notch is reached, and the remainder is kept. For example,
      // 60 and then 60 gives one step, while 250 gives two steps and keeps 10.
      wheelPending_ += we->angleDelta().y();
      // The anchor is in viewport coordinates whether the event came from Image1 or the viewport.
      const QPoint anchor = ScrollBox1->viewport()->mapFromGlobal(we->globalPosition().toPoint());
      while (wheelPending_ >= kWheelStep) {
        wheelPending_ -= kWheelStep;
        StepZoom(+1, anchor);
      }
      while (wheelPending_ <= -kWheelStep) {
        wheelPending_ += kWheelStep;
        StepZoom(-1, anchor);
      }
      we->accept();
      // Consumed so the scroll area does not also scroll. Without Ctrl, the wheel scrolls as
      // usual.
      return true;
    }
  } else if (event->type() == QEvent::Resize && watched == ScrollBox1->viewport() && state_.zoom().fit) {
    Relayout();
  }
  return QWidget::eventFilter(watched, event);
}

void TForm2::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only while commands are enabled and the data offers files.
  if (commandsEnabled_ && platform::OffersFiles(event->mimeData())) event->acceptProposedAction();
}

void TForm2::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = platform::DroppedPaths(event->mimeData());
  event->acceptProposedAction();
  // The drop is accepted either way, but the paths reach the Editor only when it exists and
  // commands are enabled.
  if (editor_ != nullptr && commandsEnabled_) editor_->Form2WMDropFiles(paths);
}

}  // namespace tav1
