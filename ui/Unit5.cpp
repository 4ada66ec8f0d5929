/*
 * Implements the JPEG save dialog, whose four methods share one piece of state. The quality in
 * position_, the bytes in saveJpg1_ and the choices in previewQuality_ and previewProgressive_
 * pass from a preview to OK. The constructor builds fixed-position controls and puts the dialog
 * back at the place stored in the request. Preview1Click encodes the request's result in memory,
 * shows the stream's size, then decodes it into the displayed store and the image window. OK1Click
 * writes the stored bytes only while the quality and progressive choice still match that preview.
 * Both closing buttons store the dialog's position back into the request.
 */
#include "ui/Unit5.h"

#include <QLocale>

#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "core/editor/editor.h"
#include "core/editor/window_place.h"
#include "ui/look.h"
#include "ui/platform.h"
#include "ui/updown.h"

namespace tav1 {

using look::Q;

// The number is formatted with no decimals and the locale's grouping, then left-padded with spaces
// to ten characters. For example, 1234567 in a comma-grouping locale gives "1,234,567", which is
// padded to " 1,234,567".
QString FileSizeLabel(std::uint64_t bytes) {
  const QString number = QLocale().toString(static_cast<double>(bytes), 'f', 0);
  return Q("ファイルサイズ  ") + QStringLiteral("%1").arg(number, 10) + QStringLiteral(" Byte");
}

TForm5::TForm5(EditorView& view, JpegSaveRequest& request, QWidget* parent)
    : ModalDialog(273, 131, parent), view_(view), req_(request) {
  setWindowTitle(Q("JPG 保存"));
  SetEscapeIgnored(true);  // neither button is bound to Escape
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(8, 8, 257, 89);
  Label1 = new QLabel(Q("品質(1-100)"), Panel1);
  Label1->move(12, 14);
  Quality1 = new QLineEdit(QStringLiteral("100"), Panel1);
  // The box cannot be typed into, so its text changes only through SetQuality and always holds a
  // clamped value.
  Quality1->setReadOnly(true);
  Quality1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Quality1->setGeometry(82, 8, 55, 25);
  UpDown1 = new TUpDown(Panel1);
  UpDown1->setGeometry(137, 8, 16, 25);
  Progressive1 = new QCheckBox(Q("プログレッシブ"), Panel1);
  Progressive1->setGeometry(12, 39, 120, 17);
  Preview1 = new QPushButton(Q("プレビュー"), Panel1);
  Preview1->setGeometry(168, 8, 75, 41);
  Label2 = new QLabel(Q("ファイルサイズ"), Panel1);
  Label2->setGeometry(12, 62, 240, 20);
  OK1 = new QPushButton(QStringLiteral("OK"), this);
  OK1->setGeometry(109, 103, 75, 25);
  Cancel1 = new QPushButton(QStringLiteral("Cancel"), this);
  Cancel1->setGeometry(190, 103, 75, 25);
  // None of the buttons becomes the dialog's default, so no button is singled out as the one Enter
  // activates.
  for (QPushButton* b : {Preview1, OK1, Cancel1}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  setTabOrder(Preview1, Quality1);
  setTabOrder(Quality1, UpDown1);
  setTabOrder(UpDown1, Progressive1);
  setTabOrder(Progressive1, OK1);
  setTabOrder(OK1, Cancel1);
  Preview1->setFocus();

  // The quality steps from its box too, with the keys and the wheel.
  UpDown1->SetBuddy(Quality1);
  // Stepped carries a step, not a value, and SetQuality clamps the sum. Stepping +1 at 100 leaves
  // 100.
  connect(UpDown1, &TUpDown::Stepped, this, [this](int by) { SetQuality(position_ + by); });
  connect(Preview1, &QPushButton::clicked, this, &TForm5::Preview1Click);
  connect(OK1, &QPushButton::clicked, this, &TForm5::OK1Click);
  connect(Cancel1, &QPushButton::clicked, this, &TForm5::Cancel1Click);
  // A place stored under another screen layout comes back onto the screen.
  const WindowRect at = PlaceOnScreen(view_.ScreenAreas(), {req_.X5_1, req_.Y5_1, width(), height()}, false);
  move(at.Left, at.Top);
}

void TForm5::SetQuality(int q) {
  // The quality is kept within 1 to 100: 0 becomes 1 and 150 becomes 100.
  position_ = std::clamp(q, 1, 100);
  Quality1->setText(QString::number(position_));
}

void TForm5::Preview1Click() {
  // Without a result image there is nothing to encode, so the method returns before touching the
  // status, the flag or the buttons.
  if (req_.Result == nullptr) return;
  view_.SetStatus("プレビュー作成中", true);
  // The flag is set before encoding and stays set if encoding throws. OK still refuses unless
  // bytes exist and the choices match.
  previewFlag1_ = true;
  // Both closing buttons stay disabled while events are pumped between the long steps, so the
  // dialog cannot be closed halfway through a preview.
  OK1->setEnabled(false);
  Cancel1->setEnabled(false);
  try {
    view_.PumpEvents();
    // Every preview starts again from the unchanged result image.
    const int quality = position_;
    const bool progressive = Progressive1->isChecked();
    // With the metadata, so the size shown is the file's size.
    static const PictureMetadata kNone;
    std::vector<std::uint8_t> bytes =
        EncodeJpeg(*req_.Result, quality, progressive, req_.Metadata != nullptr ? *req_.Metadata : kNone);
    view_.PumpEvents();
    Label2->setText(FileSizeLabel(bytes.size()));
    Store decoded = DecodeJpegToStore(bytes);
    view_.PumpEvents();
    if (req_.Displayed != nullptr) {
      *req_.Displayed = std::move(decoded);
      view_.SetImagePicture(*req_.Displayed);
    }
    // The bytes and choices are recorded only after every step succeeded. After an exception, the
    // previous preview's bytes and choices stay in force.
    saveJpg1_ = std::move(bytes);
    previewQuality_ = quality;
    previewProgressive_ = progressive;
  } catch (const std::exception& e) {
    view_.MessageBox(UserErrorText(e));
  }
  // The buttons are re-enabled and the status cleared on success and on failure alike.
  OK1->setEnabled(true);
  Cancel1->setEnabled(true);
  view_.SetStatus(std::string(16, ' '), true);
  setWindowTitle(Q("JPG 保存"));
}

void TForm5::OK1Click() {
  // The current choices must equal the last preview's. For example, previewing at 90 and then
  // stepping to 91 gives a mismatch, so OK beeps, asks for a new preview and writes nothing.
  const bool asPreviewed = position_ == previewQuality_ && Progressive1->isChecked() == previewProgressive_;
  if (!previewFlag1_ || saveJpg1_.empty() || !asPreviewed) {
    platform::Beep();
    DialogSeam::Current().Message(this, Q("プレビューを作成して下さい"));
    return;
  }
  view_.SetStatus("JPG 保存中", true);
  try {
    // The file is exactly the stream whose size the label shows.
    WriteFileAtomic(req_.SaveFileName, saveJpg1_.data(), saveJpg1_.size());
    // The written bytes are decoded again so that the window shows exactly what the file holds.
    Store decoded = DecodeJpegToStore(saveJpg1_);
    if (req_.Displayed != nullptr) {
      *req_.Displayed = std::move(decoded);
      view_.SetImagePicture(*req_.Displayed);
    }
  } catch (const std::exception& e) {
    // The dialog stays open and can still be cancelled.
    view_.SetStatus(std::string(10, ' '), true);
    view_.MessageBox(UserErrorText(e));
    return;
  }
  saveJpg1_.clear();
  // The position is saved into the request only after a successful write. A failed write returns
  // early and leaves both the request and the stored bytes as they were.
  req_.X5_1 = pos().x();
  req_.Y5_1 = pos().y();
  view_.SetStatus(std::string(10, ' '), true);
  done(mrOk);
}

void TForm5::Cancel1Click() {
  // Cancelling also stores the dialog's place and drops the preview bytes.
  req_.X5_1 = pos().x();
  req_.Y5_1 = pos().y();
  saveJpg1_.clear();
  done(mrCancel);
}

}  // namespace tav1
