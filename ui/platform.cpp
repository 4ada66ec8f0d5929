#include "ui/platform.h"

#include <QApplication>
#include <QFile>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>
#include <QStringDecoder>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/image/name_bytes.h"

#if defined(TAV1_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace tav1::platform {

QString ToQ(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQ(const QString& text) { return text.toUtf8().toStdString(); }

namespace {

// The escape of a byte that is not UTF-8; bytes below 0x80 are always UTF-8.
constexpr char16_t kRawByteBase = 0xDC00;
bool IsRawByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace

QString PathToQ(const std::string& path) {
  QString out;
  out.reserve(static_cast<qsizetype>(path.size()));
  std::string_view rest(path);
  while (!rest.empty()) {
    std::size_t run = 0;
    while (run < rest.size()) {
      const std::size_t n = Utf8SequenceLength(rest.substr(run));
      if (n == 0) break;
      run += n;
    }
    // A byte order mark at the start of a run is part of the name: the
    // toolkit's plain decoding would drop it.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    out += utf8.decode(QByteArrayView(rest.data(), static_cast<qsizetype>(run)));
    rest.remove_prefix(run);
    if (!rest.empty()) {
      out += QChar(static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(rest.front())));
      rest.remove_prefix(1);
    }
  }
  return out;
}

std::string PathFromQ(const QString& path) {
  const QString native = QDir::toNativeSeparators(path);
  std::string out;
  out.reserve(static_cast<std::size_t>(native.size()));
  qsizetype runStart = 0;
  const auto flush = [&](qsizetype end) {
    out += QStringView(native).mid(runStart, end - runStart).toUtf8().toStdString();
  };
  for (qsizetype i = 0; i < native.size(); ++i) {
    const char16_t c = native.at(i).unicode();
    // A low surrogate after a high one is half of a real character.
    const bool paired = i > 0 && QChar::isHighSurrogate(native.at(i - 1).unicode());
    if (!IsRawByte(c) || paired) continue;
    flush(i);
    out += static_cast<char>(c - kRawByteBase);
    runStart = i + 1;
  }
  flush(native.size());
  return out;
}

QString ReadableName(const std::string& name) {
  if (IsUtf8(name)) return ToQ(name);
  const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
  for (const char* encoding : {"CP932", "EUC-JP"}) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) continue;
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) continue;
    // A decoder may pass odd bytes through as control characters (EUC-JP
    // keeps 0x80..0x8D) or as its substitute: then the guess is wrong.
    const bool clean = std::none_of(text.begin(), text.end(), [](QChar c) {
      return c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter;
    });
    if (clean && !text.isEmpty()) return text;
  }
  return QString::fromUtf8(bytes);
}

QString EscapedName(const std::string& name) {
  QString out;
  std::string_view rest(name);
  while (!rest.empty()) {
    const std::size_t n = Utf8SequenceLength(rest);
    if (n == 0) {
      out += QStringLiteral("\\x") +
             QStringLiteral("%1").arg(static_cast<unsigned char>(rest.front()), 2, 16, QLatin1Char('0')).toUpper();
      rest.remove_prefix(1);
    } else {
      out += QString::fromUtf8(rest.data(), static_cast<qsizetype>(n));
      rest.remove_prefix(n);
    }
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
  // Built from the bytes, so a folder whose name is not UTF-8 is reached too.
  const std::string absolute = !folder.empty() && folder.front() == '/' ? folder : JoinPath(PathFromQ(QDir::currentPath()), folder);
  const QByteArray bytes(absolute.data(), static_cast<qsizetype>(absolute.size()));
  QDesktopServices::openUrl(QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/")));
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
