// The desktop services the windows rely on, in one place: file drops from file
// managers, opening a folder in the file browser, the temporary and program
// folders, the default beep, the mouse button state and a monotonic clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QMimeData;
class QUrl;
class QWidget;

namespace tav1::platform {

// The program's own texts (UTF-8) and the toolkit's strings.
QString ToQ(const std::string& utf8);
std::string FromQ(const QString& text);

// File paths, which are bytes: the one place where they meet the toolkit's
// strings. A name that is not UTF-8 (an old Shift-JIS or Latin-1 name) has no
// exact toolkit string: the toolkit shows a replacement character for each
// byte it cannot read, and a path coming back with such characters (the
// answer of a file dialog) is matched against the folder's real names, so
// the file the user picked is the file opened. Paths from the command line
// never pass through a toolkit string; dropped files are decoded from their
// URLs byte for byte (PathFromUrl).
QString PathToQ(const std::string& path);
std::string PathFromQ(const QString& path);
// The local path of a file:// URL as bytes; empty for any other URL.
std::string PathFromUrl(const QUrl& url);

// Local file paths of a drop (file managers offer them as file:// URLs). A drop
// that carries no local path gives an empty list.
std::vector<std::string> DroppedPaths(const QMimeData* data);
bool OffersFiles(const QMimeData* data);

// Opens the folder in the desktop's file browser; failures are not reported.
void OpenFolder(const std::string& folder);

// The folder of the program file with a trailing separator.
std::string ExeFolder();

// Drops the native window of a hidden top-level window; the next show makes a
// new one. Moving a hidden window that was shown before places its client area
// on X11 (the desktop has taken its frame away), while a window never shown is
// placed by its frame, which is what the stored places mean.
void DropNativeWindow(QWidget* window);

void Beep();
bool LeftButtonDown();
// Whether the key (the desktop's key code, QKeyEvent::nativeScanCode) is
// held down at this moment, asked of the X11 server; nothing where the
// desktop does not tell it.
std::optional<bool> KeyHeldNow(std::uint32_t nativeScanCode);
// Milliseconds of a monotonic clock.
std::int64_t MonotonicMs();

}  // namespace tav1::platform
