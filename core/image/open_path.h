// The checks through which every picture enters the program: dispatch on the
// extension, validate the file, fill the source store. The caller (the editor)
// then runs the histogram (with the geometry step), LoadFile and GraphDraw.
//
// Every check validates before it changes anything: a rejected file of any kind
// (wrong depth, compressed, too large, 0 or less in size, too few colours,
// damaged, content not matching its extension) leaves the stores, the geometry,
// ImageWidth/ImageHeight, biBitFlag, GrayPaletteFlag and the image cursor as
// they were; only LoadRejected is set (OpenChecks clears it again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "codecs/file_io.h"
#include "core/image/open_report.h"
#include "core/image/working_image.h"

namespace tav1 {

// What the open path needs of the windows beyond the user report.
class OpenPort : public UserReport {
 public:
  // Arrow for 8-bit pictures, cross-hair for 24-bit ones (pick-up works on 24-bit only).
  virtual void SetImageCursor(bool crossHair) = 0;
  // Discards the image window and creates a hidden one in its place (PNG path,
  // once the picture has been decoded).
  virtual void RecreateImageWindow() = 0;
  virtual void SetMainCaption(const std::string& caption) = 0;
};

// The program's texts of the open path.
namespace openmsg {
inline constexpr const char* kReading = "読み込み中...";        // set by OpenChecks
inline constexpr const char* kReadingCommand = "読込み中...";   // set by the open command and drops
inline constexpr const char* kReadingJpeg = "JPG 読込み中...";
inline constexpr const char* kReadingPng = "PNG 読込み中...";
inline constexpr const char* kDialogShown = "ダイアログ表示中";
inline constexpr const char* kBlank = "          ";
inline constexpr const char* kCaption = "TAV1";
inline constexpr const char* kBadBits = "256色(8bit)かフルカラー(24bit)の画像だけロード可能";
inline constexpr const char* kCompressed = "圧縮形式は扱えません";
inline constexpr const char* kFewColours = "パレットが256個未満なので非対応です";
inline constexpr const char* kGrayRamp =
    "パレットが256階調グレイスケールなので\r\nパレットを維持してピクセルを補正します。";
inline constexpr const char* kOneFileOnly = "１ファイルだけドロップして下さい。";
inline constexpr const char* kNotPositive = "幅か高さが0以下の画像は扱えません";
// Reasons of the damaged-file message, which reads: file name + " を開けません" CR LF + reason.
inline constexpr const char* kCannotOpenSuffix = " を開けません";
inline constexpr const char* kUnreadable = "ファイルを読み込めません";
inline constexpr const char* kBmpShortHeader = "ファイルがヘッダの途中で終わっています";
inline constexpr const char* kBmpUnknownHeader = "BMPファイルではないか、対応していないヘッダ形式です";
inline constexpr const char* kBmpShortRows = "ファイルがパレットか画素データの途中で終わっています";
inline constexpr const char* kJpegBroken = "JPEGファイルではないか、データが壊れています";
inline constexpr const char* kPngBroken = "PNGファイルではないか、データが壊れています";
inline constexpr const char* kTempWrite = "一時ファイルを書き込めません";
inline constexpr const char* kNotRegular = "通常のファイルではありません";
// Status line after opening a JPEG whose data ends early or is corrupt: the
// picture is shown as far as it could be decoded.
inline constexpr const char* kDamagedStatus = "ファイルが壊れています（一部表示）";

// "画像が大きすぎます(縦横 8000 以下のみ)"
std::string BmpTooLarge();
// "画像が大きすぎます (縦横とも 8000 以下)"
std::string DecodedTooLarge();
// file name + " を開けません" CR LF + reason
std::string Damaged(const std::string& fileName, const std::string& reason);
// "一時ファイルを書き込めません（" + why + "）"
std::string TempWriteFailed(const std::string& why);
}  // namespace openmsg

enum class OpenOutcome { NoFile, UnknownExtension, Rejected, Accepted };

// Bands of a picture's final 24-bit rows while it still decodes: `rows` stored
// rows from `first`, `stride` bytes apart, the first `width` pixels of each
// being the picture's. Called on the thread that writes the temporary file,
// one band at a time, while decoding goes on in the stored rows above them;
// the bytes stay unchanged afterwards. Lets the caller count a picture
// without a pass of its own after the open. Must not throw.
using DecodedRows = std::function<void(const std::uint8_t* first, int rows, std::size_t stride, int width)>;

// How JPEG and PNG pictures reach the source store.
struct OpenOptions {
  // With onRows, a JPEG hands the rows of its source store to onRows, each at
  // most once, and every one of them before OpenChecks returns; nothing else
  // calls it. Only a caller that got ImageHeight rows of an accepted picture
  // has them all: a decoder asking for a row twice would end the bands early.
  // Rows are handed over only while a temporary file is written, and never
  // for a picture that is turned upright (they would be in the camera's
  // orientation, and the temporary file is written after the turn).
  DecodedRows onRows;
  // Pass JPEG and PNG through their temporary BMP files (names.PathTemp1 +
  // "TAV1tmp1.bmp" / "TAV1tmp2.bmp"), as the editor does. Without, they are
  // decoded straight into the source store and no file is written
  // (tav1-batch, which never reads them).
  bool tempFiles = true;
  // Runs about once per row while a picture is turned upright (the editor
  // lets window events run there).
  std::function<void()> pumpRow;
};

// What an open tells beyond its outcome.
struct OpenNotes {
  // Accepted JPEG whose data ends early or is corrupt (the missing part is
  // grey): libjpeg's first such warning. Empty for a sound file.
  std::string damage;
  // NoFile, and Rejected for a reason of the file rather than of the picture
  // (not a regular file, unreadable): what was wrong (err: errno, 0 if none).
  bool fileProblem = false;
  FileFault fault = FileFault::kOther;
  int err = 0;
};

// Everything of an open up to the histogram: nothing when no file exists at
// `path` or it is a folder; status "読み込み中..."; the names OpenedPath,
// OpenedName, OpenedExt and PathName2; dispatch on the upper-cased extension
// (.BMP, .JPG, .JPEG, .PNG; any other ends here silently with the status left
// as it is); a pipe, device or socket is refused with a message (never read,
// so never waited on); main caption "TAV1" and a blank status; LoadRejected
// cleared on rejection. Only Accepted lets the caller go on.
//
// Camera orientation and metadata (both programs): a JPEG or PNG is turned
// upright as its EXIF orientation (1..8) says, before anything else sees it,
// so the source store, ImageWidth/ImageHeight (swapped for 5 to 8), the
// temporary file and every later count, pass and save hold the picture as the
// user sees it. Its EXIF, XMP and ICC profile go to img.metadata, marked
// upright (orientation 1, a turned picture's thumbnail dropped); a BMP leaves
// img.metadata empty. Metadata that cannot be read is left out and never
// refuses a file; a refused file leaves img.metadata as it was.
//
// The file is opened once (see ReadableFile) and read only through that
// descriptor (the metadata beside the decoder, with pread). With temporary files, their writing overlaps decoding; once it
// has begun the old file of that name is gone, so a file refused after that
// leaves neither it nor a partial new one.
OpenOutcome OpenChecks(const std::string& path, WorkingImage& img, OpenedNames& names, OpenPort& port,
                       const OpenOptions& options = {}, OpenNotes* notes = nullptr);

// The three checks. Each accepts the file (source store filled in the fixed
// layout, biBitFlag, ImageWidth, ImageHeight, GrayPaletteFlag set, cursor set)
// or rejects it (beep, status "ダイアログ表示中", its message, LoadRejected).
// The result store is left to the geometry step that follows every open, which
// makes it a byte copy of the source; filling it here as well would cost one
// more full copy of the picture.
void BmpCheck1(const std::string& path, WorkingImage& img, OpenPort& port, OpenNotes& notes);
void JpgCheck1(const std::string& path, WorkingImage& img, const OpenedNames& names, OpenPort& port,
               const OpenOptions& options, OpenNotes& notes);
void PngCheck2(const std::string& path, WorkingImage& img, const OpenedNames& names, OpenPort& port,
               const OpenOptions& options, OpenNotes& notes);

// The folder in which the program's private temporary folder (PathTemp1) is
// made, with a trailing "/": the first of TempBases().
std::string TmpDir();
// Deletes the seven temporary names in their shutdown order, each only if
// present; errors are ignored.
void DeleteTempFiles(const std::string& pathTemp1);

// Path pieces as the open path splits them: the name after the last "/", the
// folder up to and including it, and the name's extension from its last "."
// with the dot ("" when the name has none).
std::string FileNameOf(const std::string& path);
std::string FolderOf(const std::string& path);
std::string ExtensionOf(const std::string& path);
// ASCII letters to upper case; other bytes (UTF-8 included) unchanged.
std::string UpperAscii(std::string s);

}  // namespace tav1
