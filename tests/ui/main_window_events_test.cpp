// Which window events reach which handler: presses on the main window's
// controls versus its background, the keys of the settings window, and the
// menu shortcuts from the main window and the image window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"
#include "core/editor/editor.h"
#include "core/editor/editor_state.h"
#include "scripted_seam.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

namespace tav1 {
namespace {

class MainWindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString lad = dir_.filePath(QStringLiteral("lad"));
    QDir().mkpath(lad + QStringLiteral("/Quillmoor"));
    QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
    setenv("LOCALAPPDATA", lad.toUtf8().constData(), 1);
    setenv("TMPDIR", dir_.filePath(QStringLiteral("tmp")).toUtf8().constData(), 1);
    unsetenv("XDG_RUNTIME_DIR");  // the private temporary folder goes below TMPDIR
    // Manual history mode: only a background right press records.
    QFile ini(lad + QStringLiteral("/Quillmoor/TAV1.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Position]\r\nX1=30\r\nY1=30\r\n[Settings]\r\nMakeHistoryMode=1\r\n");
    ini.close();
    DialogSeam::Install(&seam_);

    const std::string pic = dir_.filePath(QStringLiteral("g.bmp")).toStdString();
    Store s = bmp::MakeImage(4, 3, 24);
    WriteBmp(pic, s);
    form_ = std::make_unique<TForm1>();
    form_->FormCreate();
    form_->show();
    form_->OpenCommandLine({pic});
    ASSERT_TRUE(State().img.ReadyFlag);
  }
  void TearDown() override {
    form_.reset();
    DialogSeam::Install(nullptr);
  }
  const EditorState& State() { return form_->editor().State(); }
  // Records the current state as the user does in manual mode.
  void Record() { QTest::mousePress(form_->centralWidget(), Qt::RightButton, {}, QPoint(200, 250)); }
  // A change the history can record (a recorded identical state is refused).
  void ChangeSaturation(int position) {
    form_->TrackBar1->setValue(position);
  }

  QTemporaryDir dir_;
  test::ScriptedSeam seam_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindowEvents, RightPressRecordsOnlyOnTheBareBackground) {
  TForm1& f = *form_;
  // Each control passes on the right button it does not use; none of these
  // presses is one on the window's background.
  QWidget* const controls[] = {f.IncBtn1, f.GraphShow1, f.AutoApplyCB1,
                               f.ByKidoCB1, f.TrackBar1, f.SatuResetBtn1, f.OpenButton1,
                               f.Panel1, f.Panel2, f.GroupBox1};
  for (QWidget* w : controls) {
    ChangeSaturation(State().TrackBar1 == 20 ? 30 : 20);
    const int before = State().history.UndoCounter();
    QTest::mousePress(w, Qt::RightButton, {}, QPoint(w->width() - 3, w->height() - 3));
    QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(w->width() - 3, w->height() - 3));
    EXPECT_EQ(State().history.UndoCounter(), before) << w->metaObject()->className();
  }
  ChangeSaturation(State().TrackBar1 == 20 ? 30 : 20);
  const int before = State().history.UndoCounter();
  QTest::mousePress(f.centralWidget(), Qt::RightButton, {}, QPoint(200, 250));
  EXPECT_EQ(State().history.UndoCounter(), before + 1);
}

TEST_F(MainWindowEvents, EscapeLeavesTheSettingsWindowOpen) {
  TForm1& f = *form_;
  f.Setting1->trigger();
  TForm4& s = f.Form4();
  ASSERT_TRUE(s.isVisible());
  QTest::keyClick(&s, Qt::Key_Escape);
  EXPECT_TRUE(s.isVisible());
  QTest::keyClick(&s, Qt::Key_Return);  // "決定" is the default button
  EXPECT_FALSE(s.isVisible());
}

TEST_F(MainWindowEvents, MenuShortcutsRunTheirCommandsFromTheMainAndTheImageWindow) {
  TForm1& f = *form_;
  const std::string other = dir_.filePath(QStringLiteral("other.bmp")).toStdString();
  WriteBmp(other, bmp::MakeImage(5, 2, 24));
  QClipboard& clipboard = *QGuiApplication::clipboard();

  struct Key {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    std::function<bool()> ran;
  };
  // Undo and redo step between the slider positions 20 and 30 recorded below;
  // the last two keys take in a new picture.
  const std::vector<Key> keys = {
      {"Ctrl+Z undoes", Qt::Key_Z, Qt::ControlModifier, [&] { return State().TrackBar1 == 20; }},
      {"Ctrl+Y redoes", Qt::Key_Y, Qt::ControlModifier, [&] { return State().TrackBar1 == 30; }},
      {"Ctrl+Z again", Qt::Key_Z, Qt::ControlModifier, [&] { return State().TrackBar1 == 20; }},
      {"Ctrl+Shift+Z redoes", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier,
       [&] { return State().TrackBar1 == 30; }},
      {"Ctrl+C copies the picture, not a grid cell's text", Qt::Key_C, Qt::ControlModifier,
       [&] { return clipboard.image().size() == QSize(State().img.ImageWidth, State().img.ImageHeight); }},
      {"Ctrl+S asks for a name", Qt::Key_S, Qt::ControlModifier, [&] { return seam_.lastSave.has_value(); }},
      {"Ctrl+V opens the clipboard", Qt::Key_V, Qt::ControlModifier,
       [&] { return State().names.OpenedName == "TAV1_Tmp_Clipboard1.bmp"; }},
      {"Ctrl+O opens a file", Qt::Key_O, Qt::ControlModifier,
       [&] { return State().names.OpenedName == "other.bmp"; }},
  };
  // In the main window the grid has the focus, as after any click on it; in
  // the image window a key with a character would otherwise pick a pixel.
  QWidget* const targets[] = {f.StringGrid1, &f.Form2()};
  for (QWidget* target : targets) {
    ChangeSaturation(20);
    Record();
    ChangeSaturation(30);
    Record();
    clipboard.clear();
    seam_.lastSave.reset();
    seam_.openAnswers = {QString::fromStdString(other)};
    seam_.execTitles.clear();
    target->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
    target->setFocus();
    for (const Key& k : keys) {
      QTest::keyClick(target, static_cast<Qt::Key>(k.key), k.mods);
      EXPECT_TRUE(k.ran()) << k.name << " in " << target->metaObject()->className();
    }
    EXPECT_TRUE(seam_.execTitles.empty()) << "no dialog, the pick-up's included";
  }
  // Ctrl+Q closes the main window like "終了".
  QTest::keyClick(&f.Form2(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(f.isVisible());
}

}  // namespace
}  // namespace tav1
