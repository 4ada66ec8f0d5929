// The windows driven offscreen through the real Editor: start-up with and
// without a picture, what the controls show, drops, the settings window, the
// image window's question and pick-up, minimising, and the JPEG and shrink
// dialogs. Pictures are small BMP files written into a temporary folder;
// LOCALAPPDATA and TMPDIR point there too, so no real settings file is touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QLabel>
#include <QDir>
#include <QGuiApplication>
#include <QDropEvent>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"
#include "codecs/camera_files.h"
#include "codecs/exif_fixture.h"
#include "codecs/file_io.h"
#include "codecs/png_parallel.h"
#include "core/editor/editor.h"
#include "core/editor/editor_state.h"
#include "scripted_seam.h"
#include "ui/Dialog1.h"
#include "ui/Dialog2.h"
#include "ui/Dialog3.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"
#include "ui/Unit7.h"
#include "ui/look.h"
#include "ui/open_dialog.h"
#include "ui/platform.h"
#include "ui/updown.h"

namespace tav1 {
namespace {

using look::Q;

const char* const kKnownSettings = "[Position]\r\nX1=30\r\nY1=30\r\n[Settings]\r\n";

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    lad_ = dir_.filePath(QStringLiteral("lad"));
    tmp_ = dir_.filePath(QStringLiteral("tmp"));
    QDir().mkpath(lad_);
    QDir().mkpath(tmp_);
    setenv("LOCALAPPDATA", lad_.toUtf8().constData(), 1);
    setenv("TMPDIR", tmp_.toUtf8().constData(), 1);
    unsetenv("XDG_RUNTIME_DIR");  // the private temporary folder goes below TMPDIR
    DialogSeam::Install(&seam_);
  }
  void TearDown() override {
    form_.reset();
    DialogSeam::Install(nullptr);
  }

  void WriteSettings(const std::string& text) {
    QDir().mkpath(lad_ + QStringLiteral("/Quillmoor"));
    QFile f(lad_ + QStringLiteral("/Quillmoor/TAV1.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
  }

  // A 24-bit BMP whose pixel (x, y), row 0 at the top, is colour(x, y).
  std::string Picture24(const char* name, int w, int h,
                        const std::function<TTriple(int, int)>& colour) {
    Store s = bmp::MakeImage(w, h, 24);
    const auto stride = static_cast<std::size_t>(bmp::Stride24(w));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto* p = reinterpret_cast<TTriple*>(s.data() + 54 + static_cast<std::size_t>(h - 1 - y) * stride) + x;
        *p = colour(x, y);
      }
    const std::string path = dir_.filePath(QString::fromUtf8(name)).toStdString();
    WriteBmp(path, s);
    return path;
  }
  std::string Grey(const char* name) {
    return Picture24(name, 4, 3, [](int, int) { return TTriple{90, 60, 30}; });
  }

  TForm1& Start(const std::vector<std::string>& args = {}) {
    form_ = std::make_unique<TForm1>();
    form_->FormCreate();
    form_->show();
    form_->OpenCommandLine(args);
    return *form_;
  }

  QString Cell(int col, int row) { return form_->StringGrid1->item(row, col)->text(); }
  const EditorState& State() { return form_->editor().State(); }

  void Drop(QWidget* target, const std::vector<std::string>& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    mime.setUrls(urls);
    Drop(target, mime);
  }
  void Drop(QWidget* target, QMimeData& mime) {
    // A drag first enters, as from a file manager; the drop follows on the same target.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &ev);
  }

  void ClickCell(int col, int row, Qt::MouseButton b = Qt::LeftButton) {
    TStringGrid* g = form_->StringGrid1;
    const QPoint at = g->visualRect(g->model()->index(row, col)).center();
    QTest::mouseClick(g->viewport(), b, {}, at);
  }

  QTemporaryDir dir_;
  QString lad_;
  QString tmp_;
  test::ScriptedSeam seam_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(UiTest, FirstStartWithoutPictureShowsTheIdleMainWindow) {
  TForm1& f = Start();
  ASSERT_EQ(seam_.messages.size(), 1u);
  EXPECT_TRUE(seam_.messages[0].contains(Q(" に TAV1.INI ファイルを作成します。")));
  // Asked before the main window is shown, so the box has no parent: a hidden
  // parent would get its native window too early and lose its place and size.
  EXPECT_EQ(seam_.messageParents[0], nullptr);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("TAV1"));
  EXPECT_EQ(f.Panel2->text(), Q("手動履歴作成はウィンドウ地を右クリック"));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Cell(0, row), "0");
    EXPECT_EQ(Cell(1, row), "0");
    EXPECT_EQ(Cell(2, row), "255");
  }
  // Automatic application is on by default, so there is nothing to apply by hand.
  EXPECT_TRUE(f.AutoApplyCB1->isChecked());
  EXPECT_FALSE(f.ApplyBB->isEnabled());
  EXPECT_FALSE(f.applymenu1->isEnabled());
  EXPECT_EQ(f.TrackBar1->value(), 10);
  EXPECT_FALSE(f.Form2().isVisible());
  EXPECT_FALSE(f.Form3().isVisible());
  EXPECT_FALSE(f.Form4().isVisible());
  EXPECT_FALSE(State().img.ReadyFlag);
  EXPECT_EQ(f.Form3().windowTitle(), Q("グラフ"));
  EXPECT_EQ(f.Form4().windowTitle(), Q("設定"));
}

TEST_F(UiTest, StartWithOnePictureShowsItAndDrawsTheGraph) {
  WriteSettings(kKnownSettings);
  const std::string path = Picture24("photo.bmp", 4, 3, [](int x, int y) {
    return TTriple{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(20 * y), 200};
  });
  TForm1& f = Start({path});
  EXPECT_TRUE(seam_.messages.empty());
  EXPECT_TRUE(State().img.ReadyFlag);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("TAV1"));
  EXPECT_TRUE(f.Panel2->text().trimmed().isEmpty());
  TForm2& img = f.Form2();
  EXPECT_TRUE(img.isVisible());
  EXPECT_EQ(img.windowTitle(), QStringLiteral("photo.bmp ( 24 bit )"));
  const QImage& shown = img.Image1->Picture();
  ASSERT_EQ(shown.size(), QSize(4, 3));
  EXPECT_EQ(shown.pixelColor(3, 2), QColor(200, 40, 30));  // red 200, green 20*2, blue 10*3
  EXPECT_EQ(img.Image1->cursor().shape(), Qt::CrossCursor);
  // The graph button shows the graph window; identity curves coincide on the
  // diagonal and add up to white.
  f.GraphShow1->click();
  EXPECT_TRUE(f.Form3().isVisible());
  EXPECT_EQ(f.Form3().Image1().pixelColor(7 + 128, 262 - 128), QColor(Qt::white));
}

TEST_F(UiTest, ArgumentsOtherThanOneExistingFileOpenNothingSilently) {
  WriteSettings(kKnownSettings);
  const std::string a = Grey("a.bmp");
  const std::vector<std::vector<std::string>> cases = {
      {a, a}, {dir_.filePath(QStringLiteral("missing.bmp")).toStdString()}};
  for (const auto& args : cases) {
    TForm1& f = Start(args);
    EXPECT_FALSE(State().img.ReadyFlag) << args.size();
    EXPECT_FALSE(f.Form2().isVisible());
    EXPECT_TRUE(seam_.messages.empty());
  }
}

TEST_F(UiTest, GridShowsTheStoredParameterSet) {
  WriteSettings(std::string(kKnownSettings) +
                "[Parameter]\r\nR0=10\r\nR1=5\r\nR2=200\r\nG1=-3\r\nB0=-7\r\nB2=300\r\n");
  Start();
  EXPECT_EQ(Cell(0, 0), "10");
  EXPECT_EQ(Cell(1, 0), "+5");
  EXPECT_EQ(Cell(2, 0), "200");
  EXPECT_EQ(Cell(1, 1), "-3");
  EXPECT_EQ(Cell(0, 2), "-7");
  EXPECT_EQ(Cell(2, 2), "300");
}

TEST_F(UiTest, ApplyControlsFollowAutomaticApplication) {
  WriteSettings(std::string(kKnownSettings) + "AutoApply=0\r\n");
  TForm1& f = Start({Grey("g.bmp")});
  EXPECT_FALSE(f.AutoApplyCB1->isChecked());
  EXPECT_TRUE(f.ApplyBB->isEnabled());
  EXPECT_TRUE(f.applymenu1->isEnabled());

  f.ApplyBB->click();
  EXPECT_TRUE(f.Panel2->text().startsWith(Q("処理時間: "))) << f.Panel2->text().toStdString();
  EXPECT_TRUE(f.Panel2->text().endsWith(QStringLiteral(" ms")));

  f.AutoApplyCB1->click();
  EXPECT_TRUE(State().AutoApply_B);
  EXPECT_FALSE(f.ApplyBB->isEnabled());
  EXPECT_FALSE(f.applymenu1->isEnabled());
  for (QPushButton* b : {f.Dec2, f.Inc2, f.DecBtn1, f.IncBtn1}) EXPECT_TRUE(b->isEnabled());
}

TEST_F(UiTest, ButtonAndMenuItemOfEachPairRunTheSameCommand) {
  WriteSettings(std::string(kKnownSettings) + "AutoApply=0\r\n");
  TForm1& f = Start();
  seam_.openAnswers = {QString::fromStdString(Grey("first.bmp")),
                       QString::fromStdString(Grey("second.bmp"))};
  f.OpenButton1->click();
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("first.bmp ( 24 bit )"));
  f.Open1->trigger();
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("second.bmp ( 24 bit )"));

  QString edgeText;
  seam_.onExec = [&](QDialog& d) {
    if (auto* l = d.findChild<QLabel*>()) edgeText = l->text();
    return int(mrOk);
  };
  struct Pair {
    const char* name;
    std::function<void()> button, menu, reset;
    std::function<bool()> ran;
  };
  const std::vector<Pair> pairs = {
      {"save", [&] { f.SaveButton1->click(); }, [&] { f.Saveas1->trigger(); },
       [&] { seam_.lastSave.reset(); }, [&] { return seam_.lastSave.has_value(); }},
      {"undo", [&] { f.Undo->click(); }, [&] { f.Undo1->trigger(); }, [&] { edgeText.clear(); },
       [&] { return edgeText == Q("これ以上の Undo はありません"); }},
      {"redo", [&] { f.Redo->click(); }, [&] { f.Redo1->trigger(); }, [&] { edgeText.clear(); },
       [&] { return edgeText == Q("これ以上の Redo はありません"); }},
      {"apply", [&] { f.ApplyBB->click(); }, [&] { f.applymenu1->trigger(); },
       [&] { f.Panel2->setText(QString()); },
       [&] { return f.Panel2->text().startsWith(Q("処理時間: ")); }},
      {"settings", [&] { f.SettingButton1->click(); }, [&] { f.Setting1->trigger(); },
       [&] { f.Form4().hide(); }, [&] { return f.Form4().isVisible(); }},
  };
  for (const Pair& p : pairs) {
    p.reset();
    p.button();
    EXPECT_TRUE(p.ran()) << p.name << " button";
    p.reset();
    p.menu();
    EXPECT_TRUE(p.ran()) << p.name << " menu item";
  }
}

TEST_F(UiTest, SliderShowsItsFactorAsAHintAndApplies) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  f.TrackBar1->setValue(15);  // as a drag would
  EXPECT_EQ(f.TrackBar1->toolTip(), QStringLiteral("1.5"));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("1.5"));
  EXPECT_TRUE(f.Panel2->text().startsWith(Q("処理時間: ")));
  QToolTip::hideText();
}

// Qt hides a tooltip whenever the window under it loses activation. With the
// graph shown and "グラフ前面化" on, each apply puts the graph in front; that
// must not take activation from the main window, or the slider's hint vanishes
// on a real desktop as soon as the value changes.
TEST_F(UiTest, GraphToFrontDuringASliderDragKeepsTheMainWindowActive) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  f.GraphShow1->click();
  ASSERT_TRUE(f.Form3().isVisible());
  f.activateWindow();
  QCoreApplication::processEvents();

  struct DeactivationCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::WindowDeactivate) ++count;
      return false;
    }
  } counter;
  f.installEventFilter(&counter);
  f.TrackBar1->setValue(25);
  QCoreApplication::processEvents();
  f.removeEventFilter(&counter);

  EXPECT_EQ(counter.count, 0);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("2.5"));
  QToolTip::hideText();
}

TEST_F(UiTest, StepButtonActsOnTheClickedCellAndApplies) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  ClickCell(1, 1);  // green gamma
  f.IncBtn1->click();
  EXPECT_EQ(Cell(1, 1), "+1");
  EXPECT_EQ(Cell(1, 0), "0");
  EXPECT_EQ(Cell(1, 2), "0");
  EXPECT_TRUE(f.Panel2->text().startsWith(Q("処理時間: ")));
  // The apply redrew the image window's picture and caption.
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("g.bmp ( 24 bit )"));
}

TEST_F(UiTest, DraggingDownAColumnMakesTheStepActOnAllChannels) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  TStringGrid* g = f.StringGrid1;
  QWidget* vp = g->viewport();
  const QPoint top = g->visualRect(g->model()->index(0, 1)).center();
  const QPoint bottom = g->visualRect(g->model()->index(2, 1)).center();
  QTest::mousePress(vp, Qt::LeftButton, {}, top);
  QMouseEvent move(QEvent::MouseMove, QPointF(bottom), vp->mapToGlobal(QPointF(bottom)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(vp, &move);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, bottom);
  EXPECT_EQ((g->Selection()), (GridRect{1, 0, 1, 2}));
  EXPECT_EQ((g->CurrentCell()), (GridCell{1, 2}));
  f.DecBtn1->click();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(1, row), "-1") << row;
}

TEST_F(UiTest, RightClickOnASelectedColumnAsksAndClearsItWhole) {
  WriteSettings(std::string(kKnownSettings) + "[Parameter]\r\nR1=5\r\nG1=6\r\nB1=7\r\n");
  TForm1& f = Start({Grey("g.bmp")});
  f.StringGrid1->SetSelection(GridRect{1, 0, 1, 2});
  f.StringGrid1MouseUp(Qt::LeftButton);  // accepts the column selection
  QString asked;
  seam_.onExec = [&](QDialog& d) {
    asked = d.findChild<QLabel*>()->text();
    return int(mrOk);
  };
  ClickCell(2, 0, Qt::RightButton);  // the right press must not move the selection
  EXPECT_EQ(asked, Q("クリアしますか？"));
  EXPECT_EQ((f.StringGrid1->Selection()), (GridRect{1, 0, 1, 2}));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(1, row), "0");
}

TEST_F(UiTest, SettingsChoicesTakeEffectAtOnceAndDecisionHides) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start();
  f.SettingButton1->click();
  TForm4& s = f.Form4();
  EXPECT_TRUE(s.isVisible());
  s.Order1->Item(1)->click();  // "G->L"
  EXPECT_EQ(State().OrderFlag_I, 1);
  s.MakeHistoryMode->Item(1)->click();  // "手動"
  EXPECT_EQ(State().MakeHistoryMode_I, 1);
  s.LineCombo1->setCurrentIndex(4);  // "32"
  EXPECT_EQ(State().F4_LineCombo1, 4);
  s.Button1->click();
  EXPECT_FALSE(s.isVisible());
}

TEST(TRadioGroupTest, OutOfRangeIndexesShowTheLastItemOrNone) {
  QWidget host;
  TRadioGroup g(QStringLiteral("g"), {"a", "b"}, 2, &host);
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 1}, {5, 1}, {-1, -1}, {-3, -1}};
  for (const auto& [set, shown] : cases) {
    g.SetItemIndex(set);
    EXPECT_EQ(g.ItemIndex(), shown) << set;
  }
}

TEST_F(UiTest, DroppedFilesOpenOnlyOneAtATime) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start();
  const std::string a = Grey("a.bmp");
  const std::string b = Grey("b.bmp");

  Drop(&f, {a, b});
  ASSERT_EQ(seam_.messages.size(), 1u);
  EXPECT_EQ(seam_.messages[0], Q("１ファイルだけドロップして下さい。"));
  EXPECT_FALSE(State().img.ReadyFlag);
  EXPECT_FALSE(f.Form2().isVisible());

  Drop(&f, {a});
  EXPECT_TRUE(State().img.ReadyFlag);
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("a.bmp ( 24 bit )"));

  Drop(&f.Form2(), {a, b});  // two on the image window: nothing at all
  EXPECT_EQ(seam_.messages.size(), 1u);
  Drop(&f.Form2(), {b});
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("b.bmp ( 24 bit )"));
}

TEST_F(UiTest, OpeningAPngPutsTheImageWindowBackAtItsStartPlace) {
  WriteSettings("[Position]\r\nX2=150\r\nY2=40\r\n");
  TForm1& f = Start({Grey("g.bmp")});
  f.Form2().move(300, 260);
  QImage png(5, 4, QImage::Format_ARGB32);
  png.fill(QColor(20, 40, 60, 0));  // transparent pixels keep their stored colour
  const QString path = dir_.filePath(QStringLiteral("p.png"));
  ASSERT_TRUE(png.save(path));
  Drop(&f, {path.toStdString()});
  EXPECT_EQ(f.Form2().pos(), QPoint(150, 40));
  EXPECT_TRUE(f.Form2().isVisible());
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("p.png ( 24 bit )"));
  EXPECT_EQ(f.Form2().Image1->Picture().pixelColor(4, 3), QColor(20, 40, 60));
}

TEST_F(UiTest, MinimiseCarriesTheOtherWindowsAndKeepsHiddenOnesHidden) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  f.GraphShow1->click();
  ASSERT_TRUE(f.Form3().isVisible());
  ASSERT_FALSE(f.Form4().isVisible());

  f.setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(f.Form2().windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(f.Form3().windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(f.Form4().isVisible());

  f.setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(f.Form2().windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(f.Form3().windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(f.Form4().windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(f.Form4().isVisible());
}

// On X11 any state change of a hidden window that was shown before maps it
// again, so a restore brought back a settings window the user had closed. A
// hidden window is not touched; it takes the main window's state when shown.
TEST_F(UiTest, MinimiseAndRestoreLeaveAWindowHiddenAfterUseAlone) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  f.SettingButton1->click();
  ASSERT_TRUE(f.Form4().isVisible());
  f.Form4().Button1->click();
  ASSERT_FALSE(f.Form4().isVisible());

  struct StateChangeCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::WindowStateChange) ++count;
      return false;
    }
  } counter;
  f.Form4().installEventFilter(&counter);
  f.setWindowState(Qt::WindowMinimized);
  f.setWindowState(Qt::WindowNoState);
  EXPECT_EQ(counter.count, 0);
  EXPECT_FALSE(f.Form4().isVisible());

  // Shown while the main window is minimised, it comes up minimised too.
  f.setWindowState(Qt::WindowMinimized);
  f.SetSettingsWindowVisible(true);
  EXPECT_TRUE(f.Form4().isVisible());
  EXPECT_TRUE(f.Form4().windowState() & Qt::WindowMinimized);
  f.setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(f.Form4().windowState() & Qt::WindowMinimized);
  f.Form4().removeEventFilter(&counter);
}

TEST_F(UiTest, ImageWindowClosesOnlyWhenTheQuestionIsAnsweredYes) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  TForm2& img = f.Form2();
  const std::vector<std::pair<int, bool>> answers = {
      {mrNo, true}, {mrCancel, true}, {mrYes, false}};
  for (const auto& [answer, stillShown] : answers) {
    seam_.onExec = [answer = answer](QDialog&) { return answer; };
    img.close();
    EXPECT_EQ(img.isVisible(), stillShown) << answer;
  }
  EXPECT_EQ(seam_.execTitles.back(), Q("TAV1 確認"));
  EXPECT_FALSE(img.Image1->Picture().isNull());  // hidden, not destroyed
}

TEST_F(UiTest, PickUpReadsThePicturePointOfAScrolledView) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Picture24("big.bmp", 300, 200, [](int x, int y) {
    return TTriple{7, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x % 256)};
  })});
  TForm2& img = f.Form2();
  img.resize(100, 80);
  img.ScrollBox1->horizontalScrollBar()->setValue(150);
  img.ScrollBox1->verticalScrollBar()->setValue(100);
  QString label;
  seam_.onExec = [&](QDialog& d) {
    if (auto* pick = qobject_cast<TPickUPDlg*>(&d)) label = pick->Label1->text();
    return int(mrYes);  // "黒(&B)"
  };
  // A press in the middle of the scrolled viewport.
  const QPoint inViewport(20, 10);
  const QPoint onPicture = img.Image1->mapFrom(img.ScrollBox1->viewport(), inViewport);
  ASSERT_EQ(onPicture, QPoint(170, 110));
  QTest::mousePress(img.Image1, Qt::LeftButton, {}, onPicture);
  EXPECT_EQ(label, Q("元画像 R=170 G=110 B=7\n現画像 R=170 G=110 B=7"));
  EXPECT_EQ(Cell(0, 0), "170");
  EXPECT_EQ(Cell(0, 1), "110");
  EXPECT_EQ(Cell(0, 2), "7");

  // A character key picks at the cursor's picture point, scroll offset included.
  const QPoint cursorAt = img.ScrollBox1->viewport()->mapToGlobal(QPoint(30, 40));
  QCursor::setPos(cursorAt);
  if (QCursor::pos() != cursorAt) GTEST_SKIP() << "this platform cannot place the cursor";
  label.clear();
  seam_.onExec = [&](QDialog& d) {
    if (auto* pick = qobject_cast<TPickUPDlg*>(&d)) label = pick->Label1->text();
    return int(mrCancel);
  };
  QTest::keyClick(&img, Qt::Key_Space);
  // The current colour is the result after the new black point (170, 110, 7)
  // was applied, so the two lines differ now.
  EXPECT_EQ(label, Q("元画像 R=180 G=140 B=7\n現画像 R=30 G=52 B=0"));
}

TEST_F(UiTest, BackgroundRightClickAndUndoReachTheHistory) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  // A right press on the window's background records; nothing changed since loading.
  QTest::mousePress(f.centralWidget(), Qt::RightButton, {}, QPoint(200, 250));
  EXPECT_EQ(f.Panel2->text(), Q("Undo　不作成（同じ設定値）"));
  QString label;
  seam_.onExec = [&](QDialog& d) {
    label = d.findChild<QLabel*>()->text();
    return int(mrOk);
  };
  f.Undo->click();
  EXPECT_EQ(seam_.execTitles.back(), Q("メッセージ"));
  EXPECT_EQ(label, Q("これ以上の Undo はありません"));
  f.Redo1->trigger();
  EXPECT_EQ(label, Q("これ以上の Redo はありません"));
}

TEST_F(UiTest, GridKeysSelectAndAskToClear) {
  WriteSettings(std::string(kKnownSettings) + "[Parameter]\r\nG2=200\r\n");
  TForm1& f = Start({Grey("g.bmp")});
  f.StringGrid1->setFocus();
  ClickCell(2, 0);
  QTest::keyClick(f.StringGrid1, Qt::Key_Down);  // an arrow acts like a click on the new cell
  EXPECT_EQ((f.StringGrid1->Selection()), (GridRect{2, 1, 2, 1}));
  seam_.onExec = [](QDialog&) { return int(mrOk); };
  QTest::keyClick(f.StringGrid1, Qt::Key_0, Qt::KeypadModifier);
  EXPECT_EQ(Cell(2, 1), "255");

  // A selection set by the program extends from its top-left cell.
  f.StringGrid1->SetSelection(GridRect{0, 0, 2, 0});
  EXPECT_EQ((f.StringGrid1->CurrentCell()), (GridCell{2, 0}));
  QTest::keyClick(f.StringGrid1, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ((f.StringGrid1->Selection()), (GridRect{0, 0, 2, 1}));
}

TEST_F(UiTest, ClipboardPasteOpensAndCopyPutsTheShownPicture) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start();
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(QColor(10, 20, 30));
  picture.setPixelColor(2, 1, QColor(200, 100, 50));
  QGuiApplication::clipboard()->setImage(picture);
  f.Paste1->trigger();
  EXPECT_TRUE(State().img.ReadyFlag);
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("TAV1_Tmp_Clipboard1.bmp ( 24 bit )"));
  EXPECT_EQ(f.Form2().Image1->Picture().pixelColor(2, 1), QColor(200, 100, 50));

  QGuiApplication::clipboard()->clear();
  f.Copy1->trigger();
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(3, 2));
  EXPECT_EQ(copied.pixelColor(2, 1), QColor(200, 100, 50));
  EXPECT_EQ(copied.pixelColor(0, 0), QColor(10, 20, 30));
}

// A picture of 8000 x 8000 offered by another program (as PNG bytes) pastes;
// the toolkit's own image reader would refuse it for its size in memory.
TEST_F(UiTest, ClipboardPictureOf8000By8000Pastes) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start();
  Store big = bmp::MakeImage(8000, 8000, 24);
  big[54 + static_cast<std::size_t>(7999) * bmp::Stride24(8000)] = 77;  // top-left blue
  const std::vector<std::uint8_t> png = EncodePngParallel(big);
  auto* offer = new QMimeData;
  offer->setData(QStringLiteral("image/png"),
                 QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
  QGuiApplication::clipboard()->setMimeData(offer);
  f.Paste1->trigger();
  EXPECT_TRUE(seam_.messages.empty()) << seam_.messages.front().toStdString();
  ASSERT_TRUE(State().img.ReadyFlag);
  EXPECT_EQ(State().img.ImageWidth, 8000);
  EXPECT_EQ(State().img.ImageHeight, 8000);
  EXPECT_TRUE(State().img.MemStBmp1 == big);
  QGuiApplication::clipboard()->clear();
}

TEST_F(UiTest, An8BitPictureCopiedAndPastedBackIs24BitWithTheSameColours) {
  WriteSettings(kKnownSettings);
  // 5 x 3 palette picture (stride 8, so row padding matters), palette not the grey ramp.
  Store s = bmp::MakeImage(5, 3, 8);
  for (int i = 0; i < 256; ++i) {
    s[54 + 4 * i] = static_cast<std::uint8_t>(i);                // blue
    s[54 + 4 * i + 1] = static_cast<std::uint8_t>(255 - i);      // green
    s[54 + 4 * i + 2] = static_cast<std::uint8_t>((i * 7) & 255);  // red
  }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s[1078 + static_cast<std::size_t>(y) * 8 + x] = static_cast<std::uint8_t>(40 * y + 9 * x);
  const std::string path = dir_.filePath(QStringLiteral("palette.bmp")).toStdString();
  WriteBmp(path, s);
  TForm1& f = Start({path});
  ASSERT_EQ(State().img.biBitFlag, 8);
  const QImage shown = f.Form2().Image1->Picture();

  QGuiApplication::clipboard()->clear();
  f.Copy1->trigger();
  f.Paste1->trigger();
  ASSERT_TRUE(State().img.ReadyFlag);
  EXPECT_EQ(State().img.biBitFlag, 24);
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("TAV1_Tmp_Clipboard1.bmp ( 24 bit )"));
  const QImage pasted = f.Form2().Image1->Picture();
  ASSERT_EQ(pasted.size(), shown.size());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pasted.pixelColor(x, y), shown.pixelColor(x, y)) << x << "," << y;
  // The source store read by the histogram and the passes holds the same pixels.
  const std::size_t off = 54 + 2 * static_cast<std::size_t>(bmp::Stride24(5)) + 3 * 4;  // (4, 0)
  const QColor c = shown.pixelColor(4, 0);
  EXPECT_EQ(State().img.MemStBmp1[off], c.blue());
  EXPECT_EQ(State().img.MemStBmp1[off + 1], c.green());
  EXPECT_EQ(State().img.MemStBmp1[off + 2], c.red());
}

TEST_F(UiTest, GatheringWindowsThenQuittingStoresZeroPositions) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start();
  f.Setting1->trigger();
  f.WindowAll_00->trigger();
  f.Exit1->trigger();
  EXPECT_FALSE(f.isVisible());
  // The application's quit then closes every window; none may refuse.
  EXPECT_TRUE(f.Form4().close());
  EXPECT_TRUE(f.Form2().close());
  EXPECT_TRUE(seam_.execTitles.empty());
  QFile ini(lad_ + QStringLiteral("/Quillmoor/TAV1.INI"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(ini.readAll());
  for (const char* key : {"X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4", "X5", "Y5"})
    EXPECT_TRUE(text.contains(QStringLiteral("%1=0\r\n").arg(QLatin1String(key)))) << key;
}

TEST_F(UiTest, QuittingEndsTheEventLoopWhateverTheOtherWindowsShow) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  f.Setting1->trigger();
  f.Form4().Button1->click();  // shown once, hidden again by "決定"
  f.GraphShow1->click();
  ASSERT_TRUE(f.Form2().isVisible() && f.Form3().isVisible() && !f.Form4().isVisible());
  // The windows that only hide on a close of their own must not hold up the quit.
  QTimer::singleShot(0, &f, [&f] { f.Exit1->trigger(); });
  QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(seam_.execTitles.empty());  // no close question from the image window
}

TEST(FileSizeLabelTest, GroupsByLocaleInTenCharacters) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FileSizeLabel(123456), Q("ファイルサイズ     123,456 Byte"));
  EXPECT_EQ(FileSizeLabel(12), Q("ファイルサイズ          12 Byte"));
  EXPECT_EQ(FileSizeLabel(12345678901ull), Q("ファイルサイズ  12,345,678,901 Byte"));
  QLocale::setDefault(QLocale::system());
}

// OK writes the latest preview, and only while the dialog still shows the
// choices it was made with: a quality or progressive change after it asks for
// a new preview, so the file is never other than the quality and size shown.
TEST_F(UiTest, JpegSaveNeedsAPreviewAndWritesExactlyTheLatestOne) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Picture24("p.bmp", 40, 30, [](int x, int y) {
    return TTriple{static_cast<std::uint8_t>(6 * x), static_cast<std::uint8_t>(8 * y), 128};
  })});
  const QString target = dir_.filePath(QStringLiteral("out.jpg"));
  seam_.saveAnswers.push_back(target);
  std::vector<std::uint8_t> previewed;
  QString sizeLabel;
  std::vector<bool> existed;  // after each refused OK
  seam_.onExec = [&](QDialog& d) {
    auto* jpg = qobject_cast<TForm5*>(&d);
    if (jpg == nullptr) return int(mrCancel);
    EXPECT_EQ(jpg->windowTitle(), Q("JPG 保存"));
    EXPECT_EQ(jpg->Quality1->text(), "100");
    EXPECT_EQ(jpg->Label2->text(), Q("ファイルサイズ"));
    jpg->OK1Click();  // no preview yet
    existed.push_back(QFile::exists(target));
    jpg->SetQuality(50);
    jpg->Preview1Click();
    jpg->UpDown1->Up();  // 51: not what the preview shows
    EXPECT_EQ(jpg->Quality1->text(), "51");
    jpg->OK1Click();
    existed.push_back(QFile::exists(target));
    jpg->UpDown1->Down();
    jpg->Progressive1->setChecked(true);  // quality as previewed, progressive not
    jpg->OK1Click();
    existed.push_back(QFile::exists(target));
    jpg->Preview1Click();  // 50, progressive
    previewed = jpg->SaveJpg1();
    sizeLabel = jpg->Label2->text();
    jpg->OK1Click();
    return jpg->result();
  };
  f.SaveButton1->click();
  EXPECT_EQ(existed, std::vector<bool>(3, false));
  EXPECT_EQ(seam_.messages, std::vector<QString>(3, Q("プレビューを作成して下さい")));
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  ASSERT_FALSE(previewed.empty());
  EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(previewed.data()),
                              static_cast<qsizetype>(previewed.size())));
  EXPECT_EQ(sizeLabel, FileSizeLabel(previewed.size()));
}

// A camera photograph's metadata is in the previewed stream, so the size shown
// is the size of the file, which carries the blocks as the saved picture has
// them (upright, its own dimensions).
TEST_F(UiTest, JpegSaveWritesThePicturesMetadataInThePreviewedBytes) {
  WriteSettings(kKnownSettings);
  test::CameraBlocks blocks;
  blocks.exif = test::MakeExif(test::ExifRecipe().Orientation(6).Pixels(30, 20));
  blocks.icc = test::MakeIccProfile(4000);
  const std::string photo = dir_.filePath(QStringLiteral("photo.jpg")).toStdString();
  const std::vector<std::uint8_t> file = test::CameraJpeg(bmp::MakeImage(30, 20, 24), blocks);
  WriteFileAtomic(photo, file.data(), file.size());
  TForm1& f = Start({photo});
  ASSERT_EQ(State().img.ImageWidth, 20);  // upright
  const QString target = dir_.filePath(QStringLiteral("out.jpg"));
  seam_.saveAnswers.push_back(target);
  QString sizeLabel;
  seam_.onExec = [&](QDialog& d) {
    auto* jpg = qobject_cast<TForm5*>(&d);
    if (jpg == nullptr) return int(mrCancel);
    jpg->Preview1Click();
    sizeLabel = jpg->Label2->text();
    jpg->OK1Click();
    return jpg->result();
  };
  f.SaveButton1->click();
  const std::vector<std::uint8_t> written = ReadFileBytes(target.toStdString());
  EXPECT_EQ(sizeLabel, FileSizeLabel(written.size()));
  const PictureMetadata md = ReadPictureMetadata(written.data(), written.size());
  EXPECT_EQ(md, ForSavedPicture(State().img.metadata, 20, 30));
  EXPECT_EQ(md.icc, blocks.icc);
  EXPECT_EQ(Orientation(md), 1);
}

// The quality box steps like a spin box: Up and Down by one, Page Up and Page
// Down by ten, the wheel by one a notch, from the box or its arrows.
TEST_F(UiTest, JpegQualityStepsWithTheKeysAndTheWheel) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  seam_.saveAnswers.push_back(dir_.filePath(QStringLiteral("out.jpg")));
  std::vector<QString> shown;
  seam_.onExec = [&](QDialog& d) {
    auto* jpg = qobject_cast<TForm5*>(&d);
    if (jpg == nullptr) return int(mrCancel);
    auto wheel = [](QWidget* w, int delta) {
      QWheelEvent e(QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(w, &e);
    };
    QTest::keyClick(jpg->Quality1, Qt::Key_Down);
    shown.push_back(jpg->Quality1->text());  // 99
    QTest::keyClick(jpg->Quality1, Qt::Key_PageDown);
    shown.push_back(jpg->Quality1->text());  // 89
    QTest::keyClick(jpg->UpDown1, Qt::Key_Up);
    shown.push_back(jpg->Quality1->text());  // 90
    wheel(jpg->UpDown1, -240);
    shown.push_back(jpg->Quality1->text());  // 88
    wheel(jpg->Quality1, 60);  // half a notch: no step yet
    wheel(jpg->Quality1, 60);
    shown.push_back(jpg->Quality1->text());  // 89
    QTest::keyClick(jpg->Quality1, Qt::Key_PageUp);
    QTest::keyClick(jpg->Quality1, Qt::Key_PageUp);
    shown.push_back(jpg->Quality1->text());  // 100 at most
    jpg->SetQuality(3);
    QTest::keyClick(jpg->UpDown1, Qt::Key_PageDown);
    shown.push_back(jpg->Quality1->text());  // 1 at least
    return int(mrCancel);
  };
  f.SaveButton1->click();
  EXPECT_EQ(shown, (std::vector<QString>{"99", "89", "90", "88", "89", "100", "1"}));
}

// Enter presses the focused button, as Space does, in each of the program's
// own dialogs; the close question's "いいえ" must not become "はい".
TEST_F(UiTest, EnterPressesTheFocusedButtonInEveryDialog) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  Store result = bmp::MakeImage(20, 20, 24);
  JpegSaveRequest jpegRequest;
  jpegRequest.Result = &result;
  TForm2CloseDlg close;
  TAllClearDlg allClear;
  TPickUPDlg pick;
  TUndoRedoEdge edge;
  TForm5 jpeg(f, jpegRequest);
  TForm6 shrink(f, result, dir_.filePath(QStringLiteral("small.bmp")).toStdString());
  struct Case {
    QDialog* dialog;
    QPushButton* focused;
    int result;
  };
  const Case cases[] = {
      {&close, close.CancelBtn, mrNo},   {&close, close.OKBtn, mrYes},
      {&allClear, allClear.NoBtn, mrNo}, {&pick, pick.White1, mrNo},
      {&edge, edge.Cancel1, mrCancel},   {&jpeg, jpeg.Cancel1, mrCancel},
      {&shrink, shrink.Cancel1, mrCancel},
  };
  for (const Case& c : cases) {
    c.dialog->setResult(mrNone);
    c.dialog->show();
    c.focused->setFocus();
    QTest::keyClick(c.focused, Qt::Key_Return);
    EXPECT_EQ(c.dialog->result(), c.result) << c.dialog->windowTitle().toStdString() << " / "
                                            << c.focused->text().toStdString();
    c.dialog->hide();
  }
}

TEST_F(UiTest, OnlyTheLeftButtonSelectsInTheGrid) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  ClickCell(1, 1);
  ASSERT_EQ((f.StringGrid1->Selection()), (GridRect{1, 1, 1, 1}));
  ClickCell(2, 2, Qt::MiddleButton);
  QTest::mouseDClick(f.StringGrid1->viewport(), Qt::MiddleButton, {},
                     f.StringGrid1->visualRect(f.StringGrid1->model()->index(0, 0)).center());
  EXPECT_EQ((f.StringGrid1->Selection()), (GridRect{1, 1, 1, 1}));
  EXPECT_EQ((f.StringGrid1->CurrentCell()), (GridCell{1, 1}));
  f.IncBtn1->click();  // still acts on the green gamma step alone
  EXPECT_EQ(Cell(1, 1), "+1");
  EXPECT_EQ(Cell(2, 2), "255");
}

// A desktop that maximises windows asking for no maximise button (openbox does,
// on a title-bar double click) is undone at once, and the normal size is what
// the settings file keeps.
TEST_F(UiTest, WindowsDoNotStayMaximised) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  f.GraphShow1->click();
  f.Setting1->trigger();
  const QSize normal = f.size();
  for (QWidget* w : {static_cast<QWidget*>(&f), static_cast<QWidget*>(&f.Form2()),
                     static_cast<QWidget*>(&f.Form3()), static_cast<QWidget*>(&f.Form4())}) {
    w->setWindowState(Qt::WindowMaximized);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->windowState() & Qt::WindowMaximized) << w->windowTitle().toStdString();
  }
  f.Form4().setWindowState(Qt::WindowFullScreen);
  QCoreApplication::processEvents();
  EXPECT_FALSE(f.Form4().windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(f.size(), normal);
  // The graph and settings windows ask for a close button only.
  for (QWidget* w : {static_cast<QWidget*>(&f.Form3()), static_cast<QWidget*>(&f.Form4())}) {
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  }
}

// A refused PNG leaves the image window showing the picture it showed, and the
// picture stays usable.
TEST_F(UiTest, RefusedPngKeepsTheImageWindowAndItsPicture) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("pl.bmp")});
  const QImage before = f.Form2().Image1->Picture();
  const QString fake = dir_.filePath(QStringLiteral("photo.PNG"));
  QFile jpeg(fake);
  ASSERT_TRUE(jpeg.open(QIODevice::WriteOnly));
  jpeg.write("\xFF\xD8\xFF\xE0 not a png");
  jpeg.close();
  Drop(&f, {fake.toStdString()});
  ASSERT_EQ(seam_.messages.size(), 1u);
  EXPECT_TRUE(f.Form2().isVisible());
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("pl.bmp ( 24 bit )"));
  EXPECT_EQ(f.Form2().Image1->Picture(), before);
  f.IncBtn1->click();
  EXPECT_TRUE(f.Panel2->text().startsWith(Q("処理時間: "))) << f.Panel2->text().toStdString();
  EXPECT_NE(f.Form2().Image1->Picture(), before);
}

TEST_F(UiTest, ShrinkDialogKeepsTheAspectAndReopensTheReducedPicture) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start();
  // Dropped, so that the reduced picture is named after it.
  Drop(&f, {Picture24("wide.bmp", 100, 50, [](int, int) { return TTriple{1, 2, 3}; })});
  seam_.onExec = [&](QDialog& d) {
    auto* dlg = qobject_cast<TForm6*>(&d);
    if (dlg == nullptr) return int(mrCancel);
    EXPECT_EQ(dlg->windowTitle(), Q("縮小"));
    EXPECT_EQ(dlg->SpinEdit1->Text(), "100");
    EXPECT_EQ(dlg->SpinEdit2->Text(), "50");
    dlg->SpinEdit1->Edit()->selectAll();
    QTest::keyClicks(dlg->SpinEdit1->Edit(), QStringLiteral("40"));
    EXPECT_EQ(dlg->SpinEdit2->Text(), "20");
    dlg->SpinEdit2->Arrows()->Up();  // 21 drives the width: round(21 / 0.5) = 42
    EXPECT_EQ(dlg->SpinEdit1->Text(), "42");
    EXPECT_EQ(dlg->SpinEdit2->Text(), "21");
    dlg->Shrink1Click();
    return dlg->result();
  };
  f.ShrinkMenu1->trigger();
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("wide_small.bmp ( 24 bit )"));
  EXPECT_EQ(f.Form2().Image1->Picture().size(), QSize(42, 21));
  EXPECT_EQ(f.Form2().Image1->Picture().pixelColor(10, 10), QColor(3, 2, 1));
}

// The tab order is width, height, "縮小", "キャンセル": the arrows of a box are
// part of the box, not a stop of their own.
TEST_F(UiTest, TabInTheShrinkDialogGoesFromWidthToHeightToTheButtons) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});
  std::vector<QWidget*> stops;
  seam_.onExec = [&](QDialog& d) {
    auto* dlg = qobject_cast<TForm6*>(&d);
    if (dlg == nullptr) return int(mrCancel);
    dlg->show();
    dlg->activateWindow();
    QCoreApplication::processEvents();
    dlg->SpinEdit1->Edit()->setFocus();
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      stops.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(stops, (std::vector<QWidget*>{dlg->SpinEdit2->Edit(), dlg->Shrink1, dlg->Cancel1}));
    return int(mrCancel);
  };
  f.ShrinkMenu1->trigger();
  EXPECT_EQ(stops.size(), 3u);
}

TEST_F(UiTest, ShrinkDialogRefusesTooSmallSizes) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start({Grey("g.bmp")});  // 4 x 3: any size is below 10 x 10
  seam_.onExec = [](QDialog& d) {
    auto* dlg = qobject_cast<TForm6*>(&d);
    if (dlg != nullptr) dlg->Shrink1Click();
    return d.result();
  };
  f.ShrinkMenu1->trigger();
  ASSERT_EQ(seam_.messages.size(), 1u);
  EXPECT_EQ(seam_.messages[0], Q("10 X 10 以上のサイズが必要です"));
  EXPECT_EQ(f.Form2().windowTitle(), QStringLiteral("g.bmp ( 24 bit )"));
}

// File names that are not UTF-8 (Latin-1 here; old Shift-JIS names alike)
// open from the open dialog, whose answer carries the bytes it cannot read
// as PathToQ's escapes, and from a drop, whose URL carries the byte
// percent-encoded; a save into such a folder writes there.
TEST_F(UiTest, NamesThatAreNotUtf8OpenFromTheDialogAndDropsAndSaveIntoTheirFolder) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start();
  const std::string folder = dir_.path().toStdString() + "/d\xE9";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string first = folder + "/caf\xE9.bmp";
  const std::string second = folder + "/na\xEFve.bmp";
  WriteBmp(first, bmp::MakeImage(5, 3, 24));
  WriteBmp(second, bmp::MakeImage(7, 2, 24));

  seam_.openAnswers.push_back(platform::PathToQ(first));
  f.OpenButton1->click();
  ASSERT_TRUE(State().img.ReadyFlag);
  EXPECT_EQ(State().names.OpenedPath, first);
  EXPECT_EQ(State().img.ImageWidth, 5);

  QMimeData mime;
  mime.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(second).toPercentEncoding("/"))});
  EXPECT_EQ(platform::DroppedPaths(&mime), std::vector<std::string>{second});
  Drop(&f, mime);
  EXPECT_EQ(State().names.OpenedPath, second);
  EXPECT_EQ(State().img.ImageWidth, 7);

  seam_.saveAnswers.push_back(platform::PathToQ(folder + "/out.bmp"));
  f.SaveButton1->click();
  EXPECT_TRUE(seam_.messages.empty()) << seam_.messages.front().toStdString();
  EXPECT_EQ(ReadFileBytes(folder + "/out.bmp").size(), bmp::ImageBytes(7, 2, 24));

  std::filesystem::remove_all(folder);  // the toolkit's own clean-up cannot name it
}

// The open dialog itself (Qt's, which never lists such names) shows the
// pictures of its folder whose names are not UTF-8 in a list of their own,
// read as Shift-JIS where they can be, and hands the chosen one's exact bytes
// to the open command; a subfolder with such a name is entered in that list,
// and the next dialog starts there.
TEST_F(UiTest, OpenDialogListsAndOpensPicturesWhoseNamesAreNotUtf8) {
  WriteSettings(kKnownSettings);
  TForm1& f = Start();
  const std::string folder = dir_.filePath(QStringLiteral("pics")).toStdString();
  const std::string sub = folder + "/\x8E\xCA\x90\x5E";  // 写真
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  // Each picture its own size and colour, so the one opened shows.
  const auto picture = [](const std::string& path, int w, int h, std::uint8_t blue) {
    Store s = bmp::MakeImage(w, h, 24);
    std::fill(s.begin() + 54, s.end(), blue);
    WriteBmp(path, s);
    return s;
  };
  const Store latin1 = picture(folder + "/caf\xE9.bmp", 5, 3, 10);
  const Store sjis = picture(folder + "/\x93\xFA\x96\x7B.bmp", 7, 2, 20);  // 日本.bmp
  const Store plain = picture(folder + "/plain.bmp", 3, 3, 30);
  const Store inSub = picture(sub + "/\x89\xC4.bmp", 4, 4, 40);  // 夏.bmp
  std::ofstream(folder + "/\x93\xFA\x96\x7B.txt") << "not a picture";

  DialogSeam::Install(nullptr);  // the real dialogs
  // Runs `step` on the open dialog once it is up; a step that leaves it open
  // fails and closes it, so nothing waits for a person.
  const auto withDialog = [&](const std::function<void(TOpenDialog1&)>& step) {
    QTimer::singleShot(0, [&, step] {
      auto* d = qobject_cast<TOpenDialog1*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      step(*d);
      QTimer::singleShot(0, [] {
        while (auto* left = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          ADD_FAILURE() << "a dialog stayed open: " << left->windowTitle().toStdString();
          left->reject();
          QCoreApplication::processEvents();
        }
      });
    });
    f.OpenButton1->click();
  };
  const auto shown = [](const TOpenDialog1& d) {
    QStringList names;
    for (int i = 0; i < d.RawList->topLevelItemCount(); ++i) names << d.RawList->topLevelItem(i)->text(0);
    return names;
  };
  const auto rect = [](const TOpenDialog1& d, int row) {
    return d.RawList->visualItemRect(d.RawList->topLevelItem(row)).center();
  };
  // What a person's double click sends: a click, then the double click.
  const auto doubleClick = [&](TOpenDialog1& d, int row) {
    QTest::mouseClick(d.RawList->viewport(), Qt::LeftButton, {}, rect(d, row));
    QTest::mouseDClick(d.RawList->viewport(), Qt::LeftButton, {}, rect(d, row));
  };
  QPushButton* openButton = nullptr;

  // Chosen with a click and the open button.
  withDialog([&](TOpenDialog1& d) {
    d.setDirectory(QString::fromStdString(folder));
    EXPECT_EQ(shown(d), (QStringList{Q("写真"), Q("caf\uFFFD.bmp"), Q("日本.bmp")}));
    EXPECT_EQ(d.RawList->topLevelItem(1)->toolTip(0), Q("caf\\xE9.bmp"));
    EXPECT_FALSE(d.RawLabel->isHidden());
    EXPECT_EQ(d.RawLabel->text(), Q("文字コードが UTF-8 でない名前のファイルとフォルダ"));
    openButton = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
    EXPECT_FALSE(openButton->isEnabled());
    QTest::mouseClick(d.RawList->viewport(), Qt::LeftButton, {}, rect(d, 2));
    EXPECT_TRUE(openButton->isEnabled());
    openButton->click();
  });
  ASSERT_TRUE(State().img.ReadyFlag);
  EXPECT_EQ(State().names.OpenedPath, folder + "/\x93\xFA\x96\x7B.bmp");
  EXPECT_TRUE(State().img.MemStBmp1 == sjis);

  // The next dialog starts in the same folder; a double click opens.
  withDialog([&](TOpenDialog1& d) {
    EXPECT_EQ(platform::PathFromQ(d.directory().absolutePath()), folder);
    doubleClick(d, 1);
  });
  EXPECT_EQ(State().names.OpenedPath, folder + "/caf\xE9.bmp");
  EXPECT_TRUE(State().img.MemStBmp1 == latin1);

  // A type without such pictures hides the list; a picture chosen in Qt's own
  // list opens as before.
  withDialog([&](TOpenDialog1& d) {
    d.selectNameFilter(d.nameFilters().at(3));  // PNGファイル
    emit d.filterSelected(d.selectedNameFilter());
    EXPECT_EQ(shown(d), QStringList{Q("写真")});
    d.selectNameFilter(d.nameFilters().front());
    emit d.filterSelected(d.selectedNameFilter());
    d.selectFile(QStringLiteral("plain.bmp"));
    QMetaObject::invokeMethod(&d, "accept");
  });
  EXPECT_EQ(State().names.OpenedPath, folder + "/plain.bmp");
  EXPECT_TRUE(State().img.MemStBmp1 == plain);

  // A subfolder that Qt's dialog cannot enter is entered in the list, which
  // then shows all of it; the next dialog starts there.
  withDialog([&](TOpenDialog1& d) {
    doubleClick(d, 0);
    EXPECT_EQ(d.RawFolder(), sub);
    EXPECT_FALSE(d.AboveShowsRawFolder());
    EXPECT_EQ(d.RawLabel->text(), Q("上の一覧に出せないフォルダ「写真」の中"));
    EXPECT_EQ(shown(d), (QStringList{QStringLiteral(".."), Q("夏.bmp")}));
    doubleClick(d, 1);
  });
  EXPECT_EQ(State().names.OpenedPath, sub + "/\x89\xC4.bmp");
  EXPECT_TRUE(State().img.MemStBmp1 == inSub);
  withDialog([&](TOpenDialog1& d) {
    EXPECT_EQ(d.RawFolder(), sub);
    EXPECT_EQ(platform::PathFromQ(d.directory().absolutePath()), folder);  // the nearest it can show
    doubleClick(d, 0);  // ".."
    EXPECT_EQ(d.RawFolder(), folder);
    EXPECT_TRUE(d.AboveShowsRawFolder());
    d.reject();
  });
  EXPECT_EQ(State().names.OpenedPath, sub + "/\x89\xC4.bmp");  // cancelled: nothing opened
  DialogSeam::Install(&seam_);
  std::filesystem::remove_all(folder);  // the toolkit's own clean-up cannot name them
}

}  // namespace
}  // namespace tav1
