#include "ui/platform.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdlib>

#if defined(TAV1_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace tav1::platform {

QString ToQ(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQ(const QString& text) { return text.toUtf8().toStdString(); }

QString PathToQ(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

namespace {

std::string Bytes(const QString& s) { return QFile::encodeName(s).toStdString(); }

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The one entry of `folder` whose name the toolkit reads as `shown`; empty
// when there is none or more than one.
std::string EntryShownAs(const std::string& folder, const QString& shown) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string found;
  int matches = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (PathToQ(e->d_name) == shown) {
      found = e->d_name;
      ++matches;
    }
  }
  ::closedir(dir);
  return matches == 1 ? found : std::string();
}

}  // namespace

std::string PathFromQ(const QString& path) {
  const QString native = QDir::toNativeSeparators(path);
  const std::string direct = Bytes(native);
  if (!native.contains(QChar::ReplacementCharacter) || Exists(direct)) return direct;
  // Rebuild the path part by part; a part holding replacement characters is
  // the real name in its folder that reads the same.
  std::string out;
  const QStringList parts = native.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const std::string folder = i == 0 ? std::string(".") : (out.empty() ? std::string("/") : out);
    if (i > 0) out += '/';
    const QString& part = parts.at(i);
    const std::string real = part.contains(QChar::ReplacementCharacter) ? EntryShownAs(folder, part) : std::string();
    out += real.empty() ? Bytes(part) : real;
  }
  return out;
}

std::string PathFromUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // Percent escapes decoded here, not by the toolkit, which would replace
  // the bytes of a name that is not UTF-8.
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  return QByteArray::fromPercentEncoding(encoded).toStdString();
}

namespace {
// QWidget::destroy is protected; a member pointer taken inside a subclass
// reaches it for any widget.
struct NativeWindowDropper : QWidget {
  static void Drop(QWidget* w) { (w->*(&NativeWindowDropper::destroy))(true, true); }
};
}  // namespace

void DropNativeWindow(QWidget* window) {
  if (window == nullptr || window->isVisible() || !window->testAttribute(Qt::WA_WState_Created)) return;
  NativeWindowDropper::Drop(window);
}

std::vector<std::string> DroppedPaths(const QMimeData* data) {
  std::vector<std::string> out;
  if (data == nullptr || !data->hasUrls()) return out;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) out.push_back(PathFromUrl(url));
  }
  return out;
}

bool OffersFiles(const QMimeData* data) { return !DroppedPaths(data).empty(); }

void OpenFolder(const std::string& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(PathToQ(folder)));
}

static std::string WithSeparator(QString path) {
  path = QDir::toNativeSeparators(path);
  if (!path.endsWith(QDir::separator())) path += QDir::separator();
  return FromQ(path);
}

std::string ExeFolder() { return WithSeparator(QCoreApplication::applicationDirPath()); }

void Beep() { QApplication::beep(); }

bool LeftButtonDown() { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; }

std::optional<bool> KeyHeldNow(std::uint32_t nativeScanCode) {
#if defined(TAV1_HAVE_XCB) && QT_CONFIG(xcb)
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr || nativeScanCode > 255) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
  if (keys == nullptr) return std::nullopt;
  const bool held = ((keys->keys[nativeScanCode / 8] >> (nativeScanCode % 8)) & 1) != 0;
  std::free(keys);
  return held;
#else
  (void)nativeScanCode;
  return std::nullopt;
#endif
}

std::int64_t MonotonicMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace tav1::platform
