// Files the editor touches besides the user's own choice: its temporary files,
// which live in a private folder and never in the shared one; saves that
// respect a protected target; opens of damaged JPEGs and of names that are
// not UTF-8.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "core/image/open_path.h"
#include "editor_fixture.h"

namespace tav1::test {
namespace {

namespace fs = std::filesystem;
using Answer = std::optional<std::pair<std::string, int>>;

std::string ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TTriple Px(int x, int y) {
  return TTriple{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 7), static_cast<std::uint8_t>(x + y)};
}

// The shared temporary folder ($TMPDIR, here Dir()/tmp) holds files planted
// under the temporary names by someone else: a link to a victim's file and a
// set-id file open to all. Opening a JPEG, rotating and pasting use a folder
// of the run's own instead; nothing planted is followed, replaced or copied,
// and the folder goes when the editor does. A later run clears away the
// folder of a run that was killed.
TEST_F(EditorTest, TemporaryFilesLiveInAPrivateFolderOfTheRun) {
  const fs::path shared = Dir() + "/tmp";
  const fs::path victim = Dir() + "/victim.txt";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, shared / "TAV1tmp1.bmp");
  fs::create_symlink(victim, shared / "TAV1_Tmp_Clipboard1.bmp");
  std::ofstream(shared / "TAV1rotate.bmp") << "planted";
  ASSERT_EQ(::chmod((shared / "TAV1rotate.bmp").c_str(), 06777), 0);
  const mode_t planted = ModeOf(shared / "TAV1rotate.bmp");

  const fs::path own = S().names.PathTemp1;
  ASSERT_EQ(own.parent_path().parent_path(), shared);
  EXPECT_EQ(own.parent_path().filename().string().rfind("tav1-" + std::to_string(::getpid()) + "-", 0), 0u);
  EXPECT_EQ(ModeOf(own), 0700u);

  const std::string jpg = Pic("photo.jpg");
  const std::vector<std::uint8_t> jpgBytes = EncodeJpeg(MakeStore24(6, 4, Px), 90, false);
  WriteFileAtomic(jpg, jpgBytes.data(), jpgBytes.size());
  view.openAnswers.push_back(jpg);
  ed->OpenButton1Click();
  ASSERT_TRUE(S().img.ReadyFlag);
  ed->Right_Rotate1Click();
  view.clipboard = MakeStore24(3, 2, Px);
  ed->Paste1Click();
  EXPECT_TRUE(view.messages.empty()) << view.messages.front();
  for (const char* name : {"TAV1tmp1.bmp", "TAV1rotate.bmp", "TAV1_Tmp_Clipboard1.bmp"}) {
    EXPECT_TRUE(fs::is_regular_file(own / name)) << name;
    EXPECT_EQ(ModeOf(own / name), 0600u) << name;
  }
  EXPECT_EQ(ReadAll(victim), "keep");
  EXPECT_TRUE(fs::is_symlink(shared / "TAV1tmp1.bmp"));
  EXPECT_TRUE(fs::is_symlink(shared / "TAV1_Tmp_Clipboard1.bmp"));
  EXPECT_EQ(ReadAll(shared / "TAV1rotate.bmp"), "planted");
  EXPECT_EQ(ModeOf(shared / "TAV1rotate.bmp"), planted);

  // A run killed earlier left its folder; this one's stays while it lives.
  const pid_t killed = ::fork();
  if (killed == 0) ::_exit(0);
  ::waitpid(killed, nullptr, 0);
  const fs::path left = shared / ("tav1-" + std::to_string(killed) + "-abcdef");
  fs::create_directory(left);
  std::ofstream(left / "TAV1tmp1.bmp") << "left over";
  std::ofstream(left / "lock");
  {
    FakeView otherView;
    Editor other(otherView);
    other.FormCreate();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(own));
  }

  EXPECT_TRUE(ed->FormCloseQuery());
  ed.reset();
  EXPECT_FALSE(fs::exists(own));
  std::vector<std::string> leftInShared;
  for (const auto& e : fs::directory_iterator(shared)) leftInShared.push_back(e.path().filename().string());
  std::sort(leftInShared.begin(), leftInShared.end());
  EXPECT_EQ(leftInShared, (std::vector<std::string>{"TAV1_Tmp_Clipboard1.bmp", "TAV1rotate.bmp", "TAV1tmp1.bmp"}));
}

// A write-protected file is never replaced, whatever the format: the user is
// told which file and why, and the file stays as it was. A JPEG is refused
// before its dialog, so no preview is made for nothing.
TEST_F(EditorTest, WriteProtectedTargetIsRefusedWithItsName) {
  OpenSample();
  struct Case {
    const char* name;
    int filterIndex;
  };
  for (const Case& c : {Case{"ro.bmp", 2}, Case{"ro.png", 5}, Case{"ro.jpg", 3}}) {
    SCOPED_TRACE(c.name);
    const std::string target = Pic(c.name);
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    view.messages.clear();
    view.jpegTarget.clear();
    view.saveAnswers.push_back(Answer{{target, c.filterIndex}});
    view.yesNoAnswers.push_back(true);  // overwrite the existing file
    ed->SaveButton1Click();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], target + " に書き込めません\r\n書き込みが禁止されています");
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_TRUE(view.jpegTarget.empty());
    EXPECT_TRUE(view.enabled.at(EnableTarget::MainWindow));
  }
}

// Every legal name saves: the hidden file beside the target has a short name
// of its own.
TEST_F(EditorTest, LongestLegalNameSaves) {
  OpenSample();
  const std::string name = std::string(251, 'n') + ".bmp";
  view.saveAnswers.push_back(Answer{{Pic(name), 2}});
  ed->SaveButton1Click();
  EXPECT_TRUE(view.messages.empty()) << view.messages.front();
  EXPECT_EQ(ReadFileBytes(Pic(name)).size(), S().img.MemStBmp2.size());
}

// A JPEG cut short opens as far as it decodes, and the status line says the
// file is damaged, after the open dialog and after a drop alike.
TEST_F(EditorTest, CutJpegOpensWithTheDamagedStatus) {
  const Store card = MakeStore24(320, 240, Px);
  std::vector<std::uint8_t> jpg = EncodeJpeg(card, 90, false);
  jpg.resize(jpg.size() * 23 / 100);
  const std::string path = Pic("cut.jpg");
  WriteFileAtomic(path, jpg.data(), jpg.size());

  view.openAnswers.push_back(path);
  ed->OpenButton1Click();
  EXPECT_TRUE(S().img.ReadyFlag);
  EXPECT_EQ(S().img.ImageWidth, 320);
  EXPECT_EQ(view.LastStatus(), openmsg::kDamagedStatus);

  ed->WMDropFiles({path});
  EXPECT_TRUE(S().img.ReadyFlag);
  EXPECT_EQ(view.LastStatus(), openmsg::kDamagedStatus);

  OpenSample();  // a sound file leaves the status line blank again
  EXPECT_EQ(view.LastStatus(), std::string(10, ' '));
}

// A file name that is not UTF-8 (Latin-1 here) given on the command line is
// the file opened, and it names the save dialog's offer byte for byte.
TEST_F(EditorTest, CommandLineNameThatIsNotUtf8Opens) {
  const std::string path = Pic("caf\xE9.bmp");
  WriteBmp(path, MakeStore24(5, 3, Px));
  ed->OpenCommandLine({path});
  EXPECT_TRUE(S().img.ReadyFlag);
  EXPECT_EQ(S().img.ImageWidth, 5);
  EXPECT_EQ(S().names.KeepFName, "caf\xE9.bmp");
  EXPECT_EQ(S().names.OpenedPath, path);
}

}  // namespace
}  // namespace tav1::test
