// A file that is not opened, however it arrives, leaves the picture on show
// exactly as usable as before: shown, stepped and applied, offered for saving
// under its own name and folder, turned. And the open dialog never starts in
// the program's temporary folder.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"
#include "editor_fixture.h"

namespace tav1::test {
namespace {

enum class Arrival { Dialog, MainDrop, ImageDrop, CommandLine };

struct RefusedCase {
  const char* name;
  Arrival arrival;
  std::vector<const char*> files;  // in the pictures folder, made by MakeRefused
  const char* message;             // nullptr: nothing is said
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

TTriple Px(int x, int y) { return TTriple{static_cast<std::uint8_t>(9 * x), static_cast<std::uint8_t>(7 * y), 200}; }

class RefusedOpen : public EditorTest, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  // The refused files of the table, by name.
  std::string MakeRefused(const std::string& name) {
    const std::string path = Pic(name);
    if (name == "w8001.bmp") {
      WriteBmp(path, MakeStore24(8001, 1, Px));
    } else if (name == "rle8.bmp") {
      Store s = MakeStore8(4, 2);
      s[30] = 1;  // BI_RLE8
      WriteFileAtomic(path, s.data(), s.size());
    } else if (name == "photo.PNG") {  // a JPEG under a PNG name
      const Store jpeg = EncodeJpeg(MakeStore24(5, 5, Px), 90, false);
      WriteFileAtomic(path, jpeg.data(), jpeg.size());
    } else if (name == "w8001.png") {
      WritePng(path, MakeStore24(8001, 1, Px));
    } else if (name == "folder") {
      std::filesystem::create_directory(path);
    } else if (name == "anim.gif") {
      WriteBmp(path, MakeStore24(2, 2, Px));
    }
    return path;
  }
};

TEST_P(RefusedOpen, LeavesThePictureOnShowUsable) {
  OpenSample("pl.bmp");
  const RefusedCase& c = GetParam();
  std::vector<std::string> paths;
  for (const char* f : c.files) paths.push_back(MakeRefused(f));
  const OpenedNames before = S().names;
  const Store shown = S().img.MemStBmp2;
  view.messages.clear();

  switch (c.arrival) {
    case Arrival::Dialog:
      view.openAnswers.push_back(paths.front());
      ed->OpenButton1Click();
      break;
    case Arrival::MainDrop: ed->WMDropFiles(paths); break;
    case Arrival::ImageDrop: ed->Form2WMDropFiles(paths); break;
    case Arrival::CommandLine: ed->OpenCommandLine(paths); break;
  }

  if (c.message) {
    EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
  } else {
    EXPECT_TRUE(view.messages.empty());
  }
  EXPECT_TRUE(S().img.ReadyFlag);
  EXPECT_TRUE(view.imageVisible);
  EXPECT_EQ(view.picture, shown);
  const OpenedNames& n = S().names;
  EXPECT_EQ(n.OpenedPath, before.OpenedPath);
  EXPECT_EQ(n.OpenedName, "pl.bmp");
  EXPECT_EQ(n.OpenedExt, ".bmp");
  EXPECT_EQ(n.PathName2, before.PathName2);
  EXPECT_EQ(n.KeepFName, "pl.bmp");
  EXPECT_EQ(n.FileName_savedlg, "pl.bmp");
  EXPECT_EQ(n.PathName_keep, Pic(""));
  EXPECT_EQ(n.PathName_bckup1, before.PathName_bckup1);

  // Stepping applies to the picture on show.
  const int pictures = view.pictures;
  ed->IncBtn1Click();
  EXPECT_EQ(view.pictures, pictures + 1);
  EXPECT_NE(S().img.MemStBmp2, shown);
  EXPECT_EQ(view.LastStatus().rfind("処理時間: ", 0), 0u) << view.LastStatus();

  // Saving offers the picture on show, in its own folder, as a BMP.
  view.saveAnswers = {std::nullopt};
  ed->SaveButton1Click();
  ASSERT_EQ(view.saveRequests.size(), 1u);
  EXPECT_EQ(view.saveRequests[0].FileName, "pl");
  EXPECT_EQ(view.saveRequests[0].InitialDir, Pic(""));
  EXPECT_EQ(view.saveRequests[0].FilterIndex, 2);

  // A quarter turn turns it (6 x 4 becomes 4 x 6).
  ed->Right_Rotate1Click();
  EXPECT_EQ(S().img.ImageWidth, 4);
  EXPECT_EQ(S().img.ImageHeight, 6);
  EXPECT_EQ(view.imageCaption, "pl_rotate.bmp ( 24 bit )");
}

const char* const kBmpTooLarge = "画像が大きすぎます(縦横 8000 以下のみ)";
const char* const kTooLarge = "画像が大きすぎます (縦横とも 8000 以下)";

INSTANTIATE_TEST_SUITE_P(
    Editor, RefusedOpen,
    ::testing::Values(
        RefusedCase{"DialogTooWideBmp", Arrival::Dialog, {"w8001.bmp"}, kBmpTooLarge},
        RefusedCase{"MainDropRle8Bmp", Arrival::MainDrop, {"rle8.bmp"}, "圧縮形式は扱えません"},
        RefusedCase{"MainDropTwoFiles", Arrival::MainDrop, {"w8001.bmp", "rle8.bmp"},
                    "１ファイルだけドロップして下さい。"},
        RefusedCase{"MainDropFolder", Arrival::MainDrop, {"folder"}, nullptr},
        RefusedCase{"ImageDropJpegNamedPng", Arrival::ImageDrop, {"photo.PNG"},
                    "photo.PNG を開けません\r\nPNGファイルではないか、データが壊れています"},
        RefusedCase{"CommandLineTooWidePng", Arrival::CommandLine, {"w8001.png"}, kTooLarge},
        RefusedCase{"DialogUnknownExtension", Arrival::Dialog, {"anim.gif"}, nullptr}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

// After a rotation the open path last read the temporary folder; a second
// rotation or a shrink must not make that the open dialog's start.
TEST_F(EditorTest, OpenDialogStartsInThePictureFolderAfterRepeatedTurnsAndShrinks) {
  OpenSample("pl.bmp");
  view.openStarts.clear();
  ed->Right_Rotate1Click();
  ed->OpenButton1Click();  // cancelled: no answer scripted
  ed->Right_Rotate1Click();
  ed->Left_Rotate1Click();
  ed->OpenButton1Click();
  view.onShrink = [](const Store& result, const std::string& path) {
    WriteBmp(path, result);  // the same size: a shrink that changes nothing
    return 1;
  };
  ed->ShrinkMenu1Click();
  ed->ShrinkMenu1Click();
  ed->OpenButton1Click();
  EXPECT_EQ(view.openStarts, std::vector<std::string>(3, Pic("")));
}

}  // namespace
}  // namespace tav1::test
