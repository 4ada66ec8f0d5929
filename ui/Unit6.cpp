/*
 * Implements the shrink dialog. It reads the source picture's width and height from the store's
 * bitmap header and shows them. It keeps the new size in a ShrinkSizeBoxes model that both spin
 * edits feed and are rewritten from. An edit to either box passes the text to the model, then
 * ShowBoxes writes both boxes from the model again. The shrink button checks the size, shrinks the
 * source store and writes the result to the given path as a scratch file. It closes with mrOk only
 * when everything succeeded; a failed check or any exception closes it with mrCancel.
 */
#include "ui/Unit6.h"

#include <QGuiApplication>
#include <QScreen>

#include "codecs/bmp_layout.h"
#include "codecs/file_io.h"
#include "core/editor/editor.h"
#include "ui/look.h"
#include "ui/platform.h"
#include "ui/updown.h"

namespace tav1 {

using look::Q;

namespace {

// Returns 0 by 0 when the store's header cannot be read, so a bad store gives the boxes a
// zero-sized source.
QSize StoreSize(const Store& s) {
  bmp::HeaderView h;
  if (!bmp::ReadHeader(s.data(), s.size(), h)) return QSize(0, 0);
  return QSize(h.width, h.height);
}

}  // namespace

TForm6::TForm6(EditorView& view, const Store& result, const std::string& smallPath,
               QWidget* parent)
    : ModalDialog(226, 118, parent),
      view_(view),
      source_(result),
      smallPath_(smallPath),
      boxes_(StoreSize(result).width(), StoreSize(result).height()) {
  setWindowTitle(Q("縮小"));
  const QSize src = StoreSize(result);
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(8, 8, 209, 73);
  Label1 = new QLabel(Q("元画像"), Panel1);
  Label1->move(8, 8);
  Label2 = new QLabel(QString::number(src.width()), Panel1);
  Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label2->setGeometry(58, 8, 51, 18);
  Label4 = new QLabel(QStringLiteral("*"), Panel1);
  Label4->move(119, 8);
  Label5 = new QLabel(QString::number(src.height()), Panel1);
  Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label5->setGeometry(134, 8, 51, 18);
  Label3 = new QLabel(Q("新画像"), Panel1);
  Label3->move(8, 42);
  SpinEdit1 = new TSpinEdit(Panel1);
  SpinEdit1->setGeometry(48, 39, 65, 22);
  Label6 = new QLabel(QStringLiteral("*"), Panel1);
  Label6->move(119, 42);
  SpinEdit2 = new TSpinEdit(Panel1);
  SpinEdit2->setGeometry(136, 39, 65, 22);
  Shrink1 = AddResultButton(Q("縮小"), QRect(50, 87, 75, 25), mrNone);
  Cancel1 = AddResultButton(Q("キャンセル"), QRect(142, 87, 75, 25), mrNone);
  // The result buttons are created with mrNone, then stripped of every connection to this dialog
  // so that only the two click handlers below decide how it closes.
  disconnect(Shrink1, nullptr, this, nullptr);
  disconnect(Cancel1, nullptr, this, nullptr);
  connect(Shrink1, &QPushButton::clicked, this, &TForm6::Shrink1Click);
  connect(Cancel1, &QPushButton::clicked, this, &TForm6::Cancel1Click);
  connect(SpinEdit1, &TSpinEdit::Changed, this, &TForm6::SpinEdit1Change);
  connect(SpinEdit2, &TSpinEdit::Changed, this, &TForm6::SpinEdit2Change);
  setTabOrder(SpinEdit1, SpinEdit2);
  setTabOrder(SpinEdit2, Shrink1);
  setTabOrder(Shrink1, Cancel1);
  ShowBoxes();
  SpinEdit1->setFocus();

  // With no primary screen, the dialog keeps the place the toolkit gives it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    move(work.width() / 2 - 162, work.height() / 2 - 73);
  }
}

// Both boxes are rewritten from the model, so an edit to the width can also change the height's
// text.
void TForm6::ShowBoxes() {
  SpinEdit1->SetText(platform::ToQ(boxes_.WidthText()));
  SpinEdit2->SetText(platform::ToQ(boxes_.HeightText()));
}

void TForm6::SpinEdit1Change(const QString& text) {
  boxes_.WidthEdited(platform::FromQ(text));
  ShowBoxes();
}

void TForm6::SpinEdit2Change(const QString& text) {
  boxes_.HeightEdited(platform::FromQ(text));
  ShowBoxes();
}

void TForm6::Shrink1Click() {
  const ShrinkSizeBoxes::Check check = boxes_.CheckSize();
  // A failed check shows the model's message and closes the dialog cancelled; it does not return
  // to editing.
  if (check != ShrinkSizeBoxes::Check::Ok) {
    DialogSeam::Current().Message(this, Q(ShrinkSizeBoxes::CheckMessage(check)));
    done(mrCancel);
    return;
  }
  try {
    view_.SetStatus("縮小中...", true);
    const Store target = Shrink(source_, boxes_.Width(), boxes_.Height());
    // The status is overwritten with five ideographic spaces.
    view_.SetStatus("\u3000\u3000\u3000\u3000\u3000", true);
    // done(mrOk) is reached only after this write returns. A throw from the shrink or the write
    // closes the dialog with mrCancel.
    WriteFileAtomic(smallPath_, target.data(), target.size(), WriteFor::kScratch);
  } catch (const std::exception& e) {
    view_.MessageBox(UserErrorText(e));
    done(mrCancel);
    return;
  }
  done(mrOk);
}

void TForm6::Cancel1Click() { done(mrCancel); }

}  // namespace tav1
