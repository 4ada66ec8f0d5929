// The image window painting straight from the store: exposed rectangles at
// 1:1 and reduced, fitted views of extreme shapes, pick-up at other zooms,
// the zoom keys and wheel, and the zoom kept in the settings file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>
#include <functional>
#include <memory>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"
#include "core/editor/editor.h"
#include "core/editor/editor_state.h"
#include "scripted_seam.h"
#include "ui/Dialog1.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/look.h"
#include "ui/picture.h"

namespace tav1 {
namespace {

using look::Q;

class ImageWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    lad_ = dir_.filePath(QStringLiteral("lad"));
    QDir().mkpath(lad_ + QStringLiteral("/Quillmoor"));
    QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
    setenv("LOCALAPPDATA", lad_.toUtf8().constData(), 1);
    setenv("TMPDIR", dir_.filePath(QStringLiteral("tmp")).toUtf8().constData(), 1);
    unsetenv("XDG_RUNTIME_DIR");  // the private temporary folder goes below TMPDIR
    WriteSettings("[Position]\r\nX1=30\r\nY1=30\r\n[Settings]\r\n");
    DialogSeam::Install(&seam_);
  }
  void TearDown() override {
    form_.reset();
    DialogSeam::Install(nullptr);
  }
  void WriteSettings(const char* text) {
    QFile f(lad_ + QStringLiteral("/Quillmoor/TAV1.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QString Settings() {
    QFile f(lad_ + QStringLiteral("/Quillmoor/TAV1.INI"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  std::string Picture24(const char* name, int w, int h, const std::function<TTriple(int, int)>& colour) {
    Store s = bmp::MakeImage(w, h, 24);
    const auto stride = static_cast<std::size_t>(bmp::Stride24(w));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        *(reinterpret_cast<TTriple*>(s.data() + 54 + static_cast<std::size_t>(h - 1 - y) * stride) + x) = colour(x, y);
    const std::string path = dir_.filePath(QString::fromUtf8(name)).toStdString();
    WriteBmp(path, s);
    return path;
  }
  TForm2& Open(const std::string& path) {
    form_ = std::make_unique<TForm1>();
    form_->FormCreate();
    form_->show();
    form_->OpenCommandLine({path});
    EXPECT_TRUE(form_->editor().State().img.ReadyFlag);
    return form_->Form2();
  }
  // The picture control as painted for one rectangle of it.
  static QImage Painted(TForm2& w, const QRect& r) { return w.Image1->grab(r).toImage().convertToFormat(QImage::Format_RGB32); }
  QString PickLabelAfterPress(TForm2& w, QPoint onControl) {
    QString label;
    seam_.onExec = [&](QDialog& d) {
      if (auto* pick = qobject_cast<TPickUPDlg*>(&d)) label = pick->Label1->text();
      return int(mrCancel);
    };
    QTest::mousePress(w.Image1, Qt::LeftButton, {}, onControl);
    return label;
  }

  QTemporaryDir dir_;
  QString lad_;
  test::ScriptedSeam seam_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(ImageWindow, ExposedRectanglesAtOneToOneAndReducedMatchAReferenceConversion) {
  // Odd sizes: padded rows, and a last reduced column and row that cover one
  // picture pixel only.
  TForm2& w = Open(Picture24("p.bmp", 301, 203, [](int x, int y) {
    return TTriple{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(3 * y)};
  }));
  const QImage reference = w.Image1->Picture();  // the plain whole conversion
  ASSERT_EQ(reference.size(), QSize(301, 203));
  const QRect cut(37, 11, 120, 90);
  EXPECT_EQ(Painted(w, cut), reference.copy(cut).convertToFormat(QImage::Format_RGB32));

  QTest::keyClick(&w, Qt::Key_Minus);  // 1/2
  ASSERT_EQ(w.Image1->size(), QSize(151, 102));
  const QRect half(70, 40, 81, 62);  // reaches the last column and row
  const QImage painted = Painted(w, half);
  for (int Y = 0; Y < half.height(); ++Y)
    for (int X = 0; X < half.width(); ++X) {
      int sum[3] = {0, 0, 0}, n = 0;
      for (int y = 2 * (half.y() + Y); y < std::min(2 * (half.y() + Y) + 2, 203); ++y)
        for (int x = 2 * (half.x() + X); x < std::min(2 * (half.x() + X) + 2, 301); ++x) {
          const QRgb c = reference.pixel(x, y);
          sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c), ++n;
        }
      const QRgb want = qRgb((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n);
      ASSERT_EQ(painted.pixel(X, Y), want) << X << "," << Y;
    }
}

TEST_F(ImageWindow, FitShowsTinyAndOneRowPicturesWhole) {
  TForm2& tiny = Open(Picture24("tiny.bmp", 3, 2, [](int x, int y) {
    return TTriple{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(100 * y), 200};
  }));
  tiny.SetClientSize(1600, 1000);
  QTest::keyClick(&tiny, Qt::Key_0);
  EXPECT_TRUE(tiny.Zoom().fit);
  EXPECT_EQ(tiny.Image1->size(), QSize(1500, 1000));  // whole pixels of 500 x 500
  EXPECT_EQ(tiny.ZoomLabel()->text(), Q("全体表示 50000%"));
  const QImage t = Painted(tiny, QRect(0, 0, 1500, 1000));
  EXPECT_EQ(t.pixelColor(499, 499), QColor(200, 0, 0));
  EXPECT_EQ(t.pixelColor(500, 499), QColor(200, 0, 40));
  EXPECT_EQ(t.pixelColor(1499, 999), QColor(200, 100, 80));

  // One row of 8000: reduced to 1/5, each view pixel the mean of five.
  form_->editor().CheckFile1(Picture24("row.bmp", 8000, 1, [](int x, int) {
    return TTriple{0, static_cast<std::uint8_t>((x / 5) % 256), static_cast<std::uint8_t>(x % 5 == 0 ? 250 : 0)};
  }));
  TForm2& row = form_->Form2();
  ASSERT_TRUE(row.Zoom().fit);  // the zoom stays from picture to picture
  row.SetClientSize(1600, 1000);
  EXPECT_EQ(row.Image1->size(), QSize(1600, 1));
  const QImage r = Painted(row, QRect(0, 0, 1600, 1));
  for (int X : {0, 1, 777, 1599}) EXPECT_EQ(r.pixelColor(X, 0), QColor(50, X % 256, 0)) << X;
  EXPECT_FALSE(row.ScrollBox1->horizontalScrollBar()->isVisible());
}

TEST_F(ImageWindow, PickUpTakesThePixelUnderTheCursorAtEveryZoom) {
  TForm2& w = Open(Picture24("p.bmp", 300, 200, [](int x, int y) {
    return TTriple{7, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x % 256)};
  }));
  w.SetClientSize(200, 150);
  for (Qt::Key k : {Qt::Key_Minus, Qt::Key_Minus}) QTest::keyClick(&w, k);  // 1/4: no pick-up
  EXPECT_TRUE(seam_.execTitles.empty());
  ASSERT_EQ(w.Image1->size(), QSize(75, 50));
  // View pixel (10, 20) covers picture pixels 40..43 x 80..83; its centre lies in (42, 82).
  EXPECT_EQ(PickLabelAfterPress(w, QPoint(10, 20)), Q("元画像 R=42 G=82 B=7\n現画像 R=42 G=82 B=7"));

  for (Qt::Key k : {Qt::Key_1, Qt::Key_Plus, Qt::Key_Plus}) QTest::keyClick(&w, k);  // 4x
  ASSERT_EQ(w.Image1->size(), QSize(1200, 800));
  w.ScrollBox1->horizontalScrollBar()->setValue(400);
  w.ScrollBox1->verticalScrollBar()->setValue(200);
  const QPoint inViewport(3, 7);
  const QPoint onControl = w.Image1->mapFrom(w.ScrollBox1->viewport(), inViewport);
  ASSERT_EQ(onControl, QPoint(403, 207));
  EXPECT_EQ(PickLabelAfterPress(w, onControl), Q("元画像 R=100 G=51 B=7\n現画像 R=100 G=51 B=7"));
  EXPECT_EQ(seam_.execTitles.size(), 2u);
}

TEST_F(ImageWindow, CtrlWheelZoomsAroundTheCursor) {
  TForm2& w = Open(Picture24("p.bmp", 800, 600, [](int x, int y) {
    return TTriple{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
  }));
  w.SetClientSize(300, 200);
  w.ScrollBox1->horizontalScrollBar()->setValue(300);
  w.ScrollBox1->verticalScrollBar()->setValue(200);
  const QPoint at(120, 80);  // picture pixel (420, 280) under the cursor
  auto wheel = [&](int delta) {
    const QPointF local = w.Image1->mapFrom(w.ScrollBox1->viewport(), at);
    QWheelEvent e(local, w.Image1->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.Image1, &e);
  };
  wheel(120);
  EXPECT_EQ(w.Image1->size(), QSize(1600, 1200));  // 2x
  EXPECT_EQ(w.Image1->PicturePoint(w.Image1->mapFrom(w.ScrollBox1->viewport(), at)), QPoint(420, 280));
  EXPECT_EQ(w.ZoomLabel()->text(), QStringLiteral("200%"));
  wheel(-60);  // half a notch: nothing yet
  EXPECT_EQ(w.Image1->size(), QSize(1600, 1200));
  wheel(-60);
  wheel(-120);
  EXPECT_EQ(w.Image1->size(), QSize(400, 300));  // 1/2
  // The view pixel now under the cursor covers picture pixels 420..421 x 280..281.
  EXPECT_EQ(w.Image1->PicturePoint(w.Image1->mapFrom(w.ScrollBox1->viewport(), at)), QPoint(421, 281));
}

// Backslash held on the image window, or the toolbar button held, shows the
// opened picture at the zoom in use; release shows the result; no pick-up, no
// history entry. A key release lost to another window ends it too.
TEST_F(ImageWindow, BeforeAfterWithTheKeyAndTheButton) {
  TForm2& w = Open(Picture24("p.bmp", 40, 30, [](int x, int y) {
    return TTriple{static_cast<std::uint8_t>(3 * x), static_cast<std::uint8_t>(4 * y), 90};
  }));
  Editor& ed = form_->editor();
  ed.G_PlusClick();  // applied: the result differs
  const EditorState& s = ed.State();
  ASSERT_NE(s.img.MemStBmp2, s.img.MemStBmp1);
  const int undo = s.history.UndoCounter(), crnt = s.history.CrntIdx(), disp = s.history.DispIdx();
  QTest::keyClick(&w, Qt::Key_Minus);  // at 1/2 too
  const QColor result = Painted(w, QRect(5, 5, 1, 1)).pixelColor(0, 0);

  QTest::keyPress(&w, Qt::Key_Backslash);
  EXPECT_EQ(w.Image1->Shown(), &s.img.MemStBmp1);
  const QColor source = Painted(w, QRect(5, 5, 1, 1)).pixelColor(0, 0);
  EXPECT_NE(source, result);
  // Auto-repeat comes as release and press pairs: the picture stays.
  for (QEvent::Type t : {QEvent::KeyRelease, QEvent::KeyPress}) {
    QKeyEvent repeat(t, Qt::Key_Backslash, Qt::NoModifier, QStringLiteral("\\"), true);
    QCoreApplication::sendEvent(&w, &repeat);
  }
  EXPECT_EQ(w.Image1->Shown(), &s.img.MemStBmp1);
  QTest::keyRelease(&w, Qt::Key_Backslash);
  EXPECT_EQ(w.Image1->Shown(), &s.img.MemStBmp2);
  EXPECT_EQ(Painted(w, QRect(5, 5, 1, 1)).pixelColor(0, 0), result);
  EXPECT_TRUE(seam_.execTitles.empty());  // the key picked nothing up

  QTest::keyPress(&w, Qt::Key_Backslash);
  ASSERT_EQ(w.Image1->Shown(), &s.img.MemStBmp1);
  w.hide();  // the release goes elsewhere
  EXPECT_EQ(w.Image1->Shown(), &s.img.MemStBmp2);
  w.show();

  QTest::mousePress(form_->SourceButton1, Qt::LeftButton);
  EXPECT_EQ(w.Image1->Shown(), &s.img.MemStBmp1);
  QTest::mouseRelease(form_->SourceButton1, Qt::LeftButton);
  EXPECT_EQ(w.Image1->Shown(), &s.img.MemStBmp2);
  EXPECT_EQ(form_->SourceButton1->toolTip(), Q("元画像を表示（押している間）"));

  EXPECT_EQ(s.history.UndoCounter(), undo);
  EXPECT_EQ(s.history.CrntIdx(), crnt);
  EXPECT_EQ(s.history.DispIdx(), disp);
}

TEST_F(ImageWindow, TheChosenZoomIsKeptInTheSettingsFile) {
  Open(Picture24("p.bmp", 40, 30, [](int, int) { return TTriple{1, 2, 3}; }));
  form_->Exit1->trigger();
  EXPECT_FALSE(Settings().contains(QStringLiteral("[View]")));  // 1:1, as the first-run file has it

  TForm2& again = Open(Picture24("p.bmp", 40, 30, [](int, int) { return TTriple{1, 2, 3}; }));
  QTest::keyClick(&again, Qt::Key_Minus);
  form_->Exit1->trigger();
  EXPECT_TRUE(Settings().endsWith(QStringLiteral("[View]\r\nZoom=-2\r\n"))) << Settings().toStdString();

  TForm2& third = Open(Picture24("p.bmp", 40, 30, [](int, int) { return TTriple{1, 2, 3}; }));
  EXPECT_EQ(third.Zoom(), (view::Zoom{false, 3}));
  EXPECT_EQ(third.Image1->size(), QSize(20, 15));
}

}  // namespace
}  // namespace tav1
