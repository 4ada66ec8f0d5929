// Holding Space on a step button steps once per press: the desktop's repeats
// arrive as release and press pairs that the toolkit failed to mark (as it
// does while the program is busy); they must not click again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"
#include "core/editor/editor.h"
#include "core/editor/editor_state.h"
#include "scripted_seam.h"
#include "ui/Unit1.h"

namespace tav1 {
namespace {

void SendKey(QWidget* to, QEvent::Type type, quint64 time) {
  QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  e.setTimestamp(time);
  QCoreApplication::sendEvent(to, &e);
}

TEST(HeldKey, HoldingSpaceOnAStepButtonStepsOncePerPress) {
  QTemporaryDir dir;
  const QString lad = dir.filePath(QStringLiteral("lad"));
  QDir().mkpath(lad + QStringLiteral("/Quillmoor"));
  setenv("LOCALAPPDATA", lad.toUtf8().constData(), 1);
  setenv("TMPDIR", dir.path().toUtf8().constData(), 1);
  unsetenv("XDG_RUNTIME_DIR");  // the private temporary folder goes below TMPDIR
  QFile ini(lad + QStringLiteral("/Quillmoor/TAV1.INI"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Position]\r\nX1=30\r\nY1=30\r\n");
  ini.close();
  test::ScriptedSeam seam;
  DialogSeam::Install(&seam);
  const std::string pic = dir.filePath(QStringLiteral("g.bmp")).toStdString();
  WriteBmp(pic, bmp::MakeImage(40, 30, 24));
  {
    TForm1 f;
    f.FormCreate();
    f.show();
    f.OpenCommandLine({pic});
    ASSERT_TRUE(f.editor().State().img.ReadyFlag);
    QPushButton* inc = f.IncBtn1;
    for (quint64 start : {10000u, 20000u}) {  // two presses, each held 0.7 s
      SendKey(inc, QEvent::KeyPress, start);
      for (quint64 t = start + 500; t < start + 700; t += 40) {
        SendKey(inc, QEvent::KeyRelease, t);
        SendKey(inc, QEvent::KeyPress, t);
      }
      SendKey(inc, QEvent::KeyRelease, start + 700);
    }
    EXPECT_EQ(f.editor().State().para.at(0, 0), 2);
  }
  DialogSeam::Install(nullptr);
}

}  // namespace
}  // namespace tav1
