// File names as bytes: which are UTF-8, which match a file-type pattern, and
// what a folder listing gives for names the toolkit cannot list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/image/name_bytes.h"

namespace tav1 {
namespace {

// length is the size of the well-formed UTF-8 sequence at the start, 0 when there is none:
// overlong forms, encoded surrogates, values past U+10FFFF, and cut-off or broken sequences all
// give 0. Each string here holds at most one sequence, so IsUtf8 must be true exactly when that
// sequence covers the whole string; the Latin-1 case gives 0 and so false.
TEST(NameBytesTest, Utf8SequencesAreTheWellFormedOnes) {
  struct Case {
    const char* bytes;
    std::size_t length;  // of the sequence at the start
  };
  const Case cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},          // é
      {"\xE6\x97\xA5", 3},      // 日
      {"\xF0\x9F\x98\x80", 4},  // U+1F600
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last
      {"\xEF\xBF\xBD", 3},      // U+FFFD itself
      {"\x80", 0},              // stray continuation
      {"\xE9.bmp", 0},          // Latin-1 é
      {"\x93\xFA", 0},          // Shift-JIS lead byte
      {"\xC0\xAF", 0},          // overlong '/'
      {"\xC1\xBF", 0},
      {"\xE0\x80\xAF", 0},
      {"\xF0\x80\x80\xAF", 0},
      {"\xED\xA0\x80", 0},      // encoded surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xE6\x97", 0},          // cut off
      {"\xE6\x41\xA5", 0},      // continuation missing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8SequenceLength(c.bytes), c.length) << c.bytes;
    EXPECT_EQ(IsUtf8(c.bytes), c.length == std::string_view(c.bytes).size()) << c.bytes;
  }
  // An empty name counts as UTF-8, while one bad byte anywhere makes the whole name fail.
  EXPECT_TRUE(IsUtf8(""));
  EXPECT_FALSE(IsUtf8("photo\xE9.bmp"));
}

TEST(NameBytesTest, PatternsMatchBytesWithAsciiCaseFolded) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // Matching works on raw bytes, so names that are not UTF-8 still match by their ASCII extension;
  // ? takes exactly one byte and * any run, including none, as the ".bmp" case shows.
  const Case cases[] = {
      {"photo.bmp", "*.bmp", true},
      {"PHOTO.BMP", "*.bmp", true},
      {"caf\xE9.JpEg", "*.jpeg", true},
      {"\x93\xFA\x96\x7B.png", "*.png", true},
      {"photo.bmp.txt", "*.bmp", false},
      {"photo.bmpx", "*.bmp", false},
      {".bmp", "*.bmp", true},
      {"bmp", "*.bmp", false},
      {"a.png", " *.png", true},  // the save filter's last pattern begins with a blank
      {"a1.png", "a?.png", true},
      {"a.png", "a?.png", false},
      {"x\xC9.bmp", "x\xE9.bmp", false},  // only ASCII letters fold
      {"anything", "*", true},
      {"a.bmp", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
  // An empty pattern list matches nothing.
  EXPECT_TRUE(MatchesAnyPattern("A.JPG", {"*.bmp", "*.jpg"}));
  EXPECT_FALSE(MatchesAnyPattern("A.JPG", {}));
}

class ListFolderTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder; a failure stops the
  // test before any file is made.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    char templ[4096];
    std::snprintf(templ, sizeof templ, "%s/namebytes-XXXXXX", tmp != nullptr ? tmp : "/tmp");
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void File(const std::string& name, std::size_t size = 3) {
    std::ofstream(dir_ + "/" + name) << std::string(size, 'x');
  }
  std::string dir_;
};

TEST_F(ListFolderTest, NamesTheToolkitCannotListComeFolderFirstInByteOrder) {
  File("plain.bmp");
  File("caf\xE9.bmp", 7);
  File("\x93\xFA\x96\x7B.BMP");
  File("\x93\xFA\x96\x7B.txt");        // another type
  ASSERT_EQ(::mkdir((dir_ + "/\x8E\xCA\x90\x5E").c_str(), 0700), 0);  // 写真 in Shift-JIS
  ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("missing", (dir_ + "/gone\xE9.bmp").c_str()), 0);  // dangling: left out
  ASSERT_EQ(::symlink("plain.bmp", (dir_ + "/link\xE9.bmp").c_str()), 0);  // followed

  const std::vector<std::string> pictures{"*.bmp", "*.jpg"};
  std::vector<std::string> names;
  std::vector<bool> folders;
  // With the third argument true, the well-formed names plain.bmp and sub are left out and the
  // .txt file fails the patterns; folders come first, then files, each group in byte order, which
  // puts the name starting with c before link and both before the one starting with byte 0x93.
  const std::vector<FolderEntry> raw = ListFolder(dir_, pictures, true);
  for (const FolderEntry& e : raw) {
    names.push_back(e.name);
    folders.push_back(e.folder);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"\x8E\xCA\x90\x5E", "caf\xE9.bmp", "link\xE9.bmp", "\x93\xFA\x96\x7B.BMP"}));
  EXPECT_EQ(folders, (std::vector<bool>{true, false, false, false}));
  // raw[1] is the file written with 7 bytes, so size carries the file's length.
  EXPECT_EQ(raw[1].size, 7u);

  names.clear();
  // With false, sub is listed too, and it sorts before the other folder because 's' (0x73) is
  // below 0x8E; folders are listed whatever the pattern.
  for (const FolderEntry& e : ListFolder(dir_, {"*.txt"}, false)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"sub", "\x8E\xCA\x90\x5E", "\x93\xFA\x96\x7B.txt"}));

  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ListFolder(dir_ + "/missing", pictures, false).empty());
}

TEST(NameBytesTest, ParentFolderAndJoin) {
  // A trailing slash is dropped before the parent is taken, the root is its own parent, and a bare
  // name's parent is "."; JoinPath adds no second slash after the root and returns the bare name
  // when the base is empty.
  EXPECT_EQ(ParentFolder("/a/b\xE9/c.bmp"), "/a/b\xE9");
  EXPECT_EQ(ParentFolder("/a/b/"), "/a");
  EXPECT_EQ(ParentFolder("/a"), "/");
  EXPECT_EQ(ParentFolder("/"), "/");
  EXPECT_EQ(ParentFolder("c.bmp"), ".");
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/", "b"), "/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
}

}  // namespace
}  // namespace tav1
