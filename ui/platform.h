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
// strings. Well-formed UTF-8 becomes its characters; every other byte (a name
// from an old Shift-JIS or Latin-1 archive) becomes a lone low surrogate
// U+DC80..U+DCFF, which no real text holds, so PathFromQ gives back exactly
// the bytes PathToQ was given, for any bytes. Such a string names the file for
// the program only: the toolkit's own file functions cannot reach it, and it
// is not for showing (ReadableName is). Paths from the command line never pass
// through a toolkit string; dropped files are decoded from their URLs byte for
// byte (PathFromUrl).
QString PathToQ(const std::string& path);
std::string PathFromQ(const QString& path);
// A file name as a person can read it: UTF-8 as it is; otherwise Shift-JIS
// (CP932) or EUC-JP when the name reads as one of them without a fault or a
// control character (where this toolkit build knows them); otherwise UTF-8
// with U+FFFD for each byte that is not.
QString ReadableName(const std::string& name);
// The name with every byte that is not UTF-8 written as \xHH, so two names
// that read alike can be told apart.
QString EscapedName(const std::string& name);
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
