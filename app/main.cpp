// Quill Moor: start the toolkit, apply the style, create the windows in their
// order, open a single command-line picture and run until the main window closes.
#include <QApplication>
#include <string>
#include <vector>

#include "codecs/live_temps.h"
#include "ui/Unit1.h"
#include "ui/look.h"

int main(int argc, char** argv) {
  // Ended by SIGINT, SIGTERM or SIGHUP (a closed session, say), the program
  // still removes its temporary folder before it goes; the settings are
  // written only when the main window closes.
  tav1::livetemps::EndOnSignals(0, {});
  QApplication app(argc, argv);
  tav1::look::ApplyStyle(app);
  tav1::look::InstallJapaneseToolkitTexts(app);
  QApplication::setApplicationName(QStringLiteral("Quill Moor"));
  // No display name: on X11 Qt appends it to every window title ("TAV1 — Quill
  // Moor"), and each window's caption is the program's own text.
  QApplication::setWindowIcon(tav1::look::WindowIcon());
  QApplication::setFont(tav1::look::UiFont(11));

  tav1::TForm1 form1;  // creates the image, graph and settings windows too
  form1.FormCreate();
  form1.show();

  // The arguments as the system gave them (the toolkit has taken out its own
  // options): a file name that is not UTF-8 stays the bytes that name it.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  form1.OpenCommandLine(args);
  return app.exec();
}
