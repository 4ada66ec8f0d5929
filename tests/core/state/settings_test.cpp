/*
 * Tests loading, saving and parsing of the settings file. It covers the integer parser the file
 * relies on, the choice of settings folder from environment variables, first-run creation of the
 * folder and file with its one message, finding an existing file whatever its case, writes that go
 * through a temporary file and a rename and keep symbolic links, the parse rules for sections,
 * quotes, booleans and corrected values, and the text update that keeps foreign lines while adding
 * missing keys. Failure cases check the exact error text for read-only files and missing folders,
 * and that a pipe under the settings name is never waited on or replaced. Each file test works in
 * its own TempDir, and environment changes are undone by a scoped guard.
 */
#include "core/state/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "codecs/file_io.h"
#include "core/state/state_error.h"
#include "core/state/str_to_int.h"

namespace tav1 {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "tav1_state_XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the writable buffer and creates a folder with that
    // unique name.
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Owner permissions are added back so that remove_all can get through anything a test
    // narrowed. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses make this a variable definition rather than a function declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) {
  // The temporary stream is flushed and closed at the end of the statement, before the test reads
  // the file.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ParseInt, AcceptsDelphiStyleIntegerText) {
  struct Case {
    const char* text;
    std::optional<int> want;
  };
  // Spaces and tabs are trimmed at both ends, and hex may be written as 0x or $. Hex above
  // 0x7FFFFFFF wraps to negative ($FFFFFFFF gives -1), while decimal outside int range fails. A
  // sign before $ with 80000000 fails, and full-width digits are refused.
  const Case cases[] = {
      {"12", 12},          {" 12", 12},     {"12 ", 12},      {"\t-7", -7},
      {"+5", 5},           {"0x10", 16},    {"0X1f", 31},     {"$ff", 255},
      {"-0x10", -16},      {"$FFFFFFFF", -1}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},   {"007", 7},
      {"", std::nullopt},  {"  ", std::nullopt},   {"2147483648", std::nullopt},
      {"12abc", std::nullopt}, {"1.5", std::nullopt}, {"0x", std::nullopt},
      {"$", std::nullopt}, {"--3", std::nullopt},  {"+", std::nullopt},
      {"1 2", std::nullopt}, {"0x1g", std::nullopt}, {"$100000000", std::nullopt},
      {"-$80000000", std::nullopt}, {"１２", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.want) << '"' << c.text << '"';
}

TEST(SettingsLocation, FollowsLocalAppDataThenXdgThenHome) {
  // The first non-empty value wins, with empty strings treated like null. The first two get
  // "Quillmoor/" appended, while home gets ".config/Quillmoor/". A trailing slash is not doubled.
  EXPECT_EQ(IniPlaceFrom("/l", "/x", "/h"), "/l/Quillmoor/");
  EXPECT_EQ(IniPlaceFrom("/l/", nullptr, nullptr), "/l/Quillmoor/");
  EXPECT_EQ(IniPlaceFrom(nullptr, "/x", "/h"), "/x/Quillmoor/");
  EXPECT_EQ(IniPlaceFrom("", "", "/h"), "/h/.config/Quillmoor/");
  EXPECT_EQ(IniPlaceFrom(nullptr, nullptr, "/h/"), "/h/.config/Quillmoor/");
}

// A fresh account has no ~/.config yet; the first start must still create the
// settings file instead of failing on the one-level folder rule.
TEST(SettingsLocation, FallBackBaseIsCreatedWhenMissing) {
  TempDir home;
  // Each Env records its variable and restores or unsets it on destruction, so the changed
  // environment does not leak into later tests.
  struct Env {
    std::string name;
    std::optional<std::string> old;
    explicit Env(const char* n) : name(n) {
      if (const char* v = std::getenv(n)) old = v;
    }
    ~Env() {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  } lad("LOCALAPPDATA"), xdg("XDG_CONFIG_HOME"), h("HOME");
  ::unsetenv("LOCALAPPDATA");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", home.path().c_str(), 1);

  // With both earlier variables unset, HOME decides the place.
  const std::string place = IniPlaceFromEnvironment();
  EXPECT_EQ(place, home.path() + "/.config/Quillmoor/");
  const SettingsFile file(place);
  // The message callback is ignored here; only the absence of an exception and the new file
  // matter.
  EXPECT_NO_THROW(file.LoadAtStart([](const std::string&) {}));
  EXPECT_TRUE(fs::exists(place + "TAV1.INI"));
}

TEST(SettingsFile, FirstRunCreatesFolderAndWritesDefaultTextExactly) {
  TempDir dir;
  const SettingsFile file(dir.Sub("Quillmoor/"));
  std::vector<std::string> shown;
  // On the first run the callback gets exactly one message naming the folder, and the file
  // receives the default text exactly: 36 line feeds, CRLF line ends and no blank lines.
  const Settings s = file.LoadAtStart([&](const std::string& m) { shown.push_back(m); });

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], dir.Sub("Quillmoor/") +
                          " に TAV1.INI ファイルを作成します。\r\n（メニューから保存フォルダを開けます）");
  const std::string text = ReadAll(dir.Sub("Quillmoor/TAV1.INI"));
  EXPECT_EQ(text, kDefaultSettingsText);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 36);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_EQ(text.substr(0, 12), "[Position]\r\n");
  // The first-run text places the main window differently from the read defaults.
  EXPECT_EQ(s.X1, 30);
  EXPECT_EQ(s.Y1, 30);
  EXPECT_EQ(s.W1, 237);
  EXPECT_EQ(s.H1, 410);
  EXPECT_TRUE(s.AutoApply);

  // A second start finds the file and says nothing.
  shown.clear();
  // The file now exists, so a second load returns the same settings and shows no message.
  EXPECT_EQ(file.LoadAtStart([&](const std::string& m) { shown.push_back(m); }), s);
  EXPECT_TRUE(shown.empty());
}

TEST(SettingsFile, FolderIsCreatedOneLevelOnly) {
  TempDir dir;
  const SettingsFile file(dir.Sub("missing/Quillmoor/"));
  try {
    // EnsureFolder creates only the last level. When the parent is missing it throws a StateError
    // naming the folder, and creates nothing.
    file.EnsureFolder();
    FAIL() << "a folder whose parent is missing was created";
  } catch (const StateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "設定フォルダを作成できません: " + dir.Sub("missing/Quillmoor/") + "\r\nフォルダがありません");
  }
  EXPECT_FALSE(fs::exists(dir.Sub("missing")));
}

TEST(SettingsFile, ExistingFileIsFoundInAnyCase) {
  TempDir dir;
  WriteAll(dir.Sub("tav1.Ini"), "[settings]\nscale=1\n");
  const SettingsFile file(dir.path() + "/");
  // The lookup ignores case: FilePath returns the name actually on disk, and writes go to that
  // name rather than creating TAV1.INI.
  EXPECT_FALSE(file.NeedsFirstRunMessage());
  EXPECT_EQ(file.FilePath(), dir.Sub("tav1.Ini"));
  EXPECT_EQ(file.Read().Scale, 1);

  Settings s;
  s.Scale = 0;
  file.Write(s);
  EXPECT_FALSE(fs::exists(dir.Sub("TAV1.INI")));
  EXPECT_EQ(file.Read().Scale, 0);
  // Only the settings file remains: the temporary file of the write was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SettingsFile, WritingThroughALinkKeepsTheLink) {
  TempDir dir;
  fs::create_directory(dir.Sub("conf"));
  WriteAll(dir.Sub("real.ini"), kDefaultSettingsText);
  fs::create_symlink(dir.Sub("real.ini"), dir.Sub("conf/TAV1.INI"));
  // The folder is given without a trailing slash. After the write the link is still a link, and
  // its target holds the new value.
  const SettingsFile file(dir.Sub("conf"));
  Settings s;
  s.Scale = 1;
  file.Write(s);
  EXPECT_TRUE(fs::is_symlink(dir.Sub("conf/TAV1.INI")));
  EXPECT_EQ(ParseSettings(ReadAll(dir.Sub("real.ini"))).Scale, 1);
}

TEST(SettingsParse, MissingOrNonIntegerValuesGiveReadDefaults) {
  // A value that is empty or not an integer leaves that key at its read default. R0 is Para[0][0],
  // and an empty text parses to Settings{}.
  const Settings s = ParseSettings(
      "[Parameter]\r\nR0=5\r\nR1=abc\r\nG2=\r\n[Settings]\r\nOrder=1\r\nAutoApply=x\r\n");
  Settings want;
  want.Para[0][0] = 5;
  want.Order = 1;
  EXPECT_EQ(s, want);
  // Without [Position] the main window opens at (0, 32).
  EXPECT_EQ(s.X1, 0);
  EXPECT_EQ(s.Y1, 32);
  EXPECT_EQ(ParseSettings(""), Settings{});
}

TEST(SettingsParse, SectionsAndKeysIgnoreCaseAndFirstOccurrenceCounts) {
  // Section names are trimmed and matched without case, and so are keys. Only the first section of
  // a name is read, and within it only the first occurrence of a key.
  const Settings s = ParseSettings(
      "; comment\n[ position ]\nx1 = 11\nX1=99\n[POSITION]\nY1=12\n"
      "[Other]\nH1=1\n[parameter]\nb2=300\n");
  EXPECT_EQ(s.X1, 11);
  EXPECT_EQ(s.Y1, 32);   // in the second [Position] section, which is not read
  EXPECT_EQ(s.H1, 410);  // in another section
  EXPECT_EQ(s.Para[2][2], 300);  // parameters are not range-checked

  // A matching pair of quotes, single or double, is stripped, and spaces inside are trimmed, so "
  // 8 " gives 8.
  const Settings q = ParseSettings("[Position]\nX1=\"5\"\nY1='6'\nH1=\"7'\nW1=\" 8 \"\n");
  EXPECT_EQ(q.X1, 5);
  EXPECT_EQ(q.Y1, 6);
  EXPECT_EQ(q.H1, 410);  // unmatched quotes stay part of the value
  EXPECT_EQ(q.W1, 8);
}

TEST(SettingsParse, OnlyStepsAndSaturationAreCorrected) {
  struct Case {
    const char* line;
    // A pointer to member lets one table check different fields.
    int Settings::*member;
    int want;
  };
  // StepL and StepG of 5 or 7 fall back to 2, while 4 and -1 stay. Satulation is clamped to
  // 0..100, and Order and Polarity are taken as written.
  const Case cases[] = {
      {"StepL=7", &Settings::StepL, 2},       {"StepL=4", &Settings::StepL, 4},
      {"StepL=-1", &Settings::StepL, -1},     {"StepG=5", &Settings::StepG, 2},
      {"Satulation=250", &Settings::Satulation, 100},
      {"Satulation=-3", &Settings::Satulation, 0},
      {"Satulation=0", &Settings::Satulation, 0},
      {"Order=9", &Settings::Order, 9},       {"Polarity=-4", &Settings::Polarity, -4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseSettings(std::string("[Settings]\r\n") + c.line + "\r\n").*c.member, c.want)
        << c.line;
}

TEST(SettingsParse, BooleansAreNonZeroIntegers) {
  struct Case {
    const char* value;
    bool want;
  };
  // Any non-zero integer is true. A value that is not an integer gives that key's read default:
  // false for KidoRdc, true for AutoApply.
  const Case cases[] = {{"-1", true}, {"1", true}, {"2", true}, {"0", false}, {"", false}, {"on", false}};
  for (const Case& c : cases) {
    const Settings s = ParseSettings(std::string("[Settings]\nKidoRdc=") + c.value + "\n");
    EXPECT_EQ(s.KidoRdc, c.want) << c.value;  // read default false
  }
  EXPECT_TRUE(ParseSettings("[Settings]\nAutoApply=on\n").AutoApply);  // read default true
  EXPECT_FALSE(ParseSettings("[Settings]\nAutoApply=0\n").AutoApply);
}

TEST(SettingsWrite, UpdatesDefaultTextInPlace) {
  // Only changed values are replaced in place, and true is written as 1 even where the default
  // text had -1.
  Settings s = ParseSettings(kDefaultSettingsText);
  s.X1 = -5;
  s.Para[1][1] = -12;
  s.StepL = 4;
  s.AutoApply = true;
  s.SatuRdc = true;
  std::string want = kDefaultSettingsText;
  auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = want.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    want.replace(at, from.size(), to);
  };
  replace("X1=30\r\n", "X1=-5\r\n");
  replace("G1=0\r\n", "G1=-12\r\n");
  replace("StepL=2\r\n", "StepL=4\r\n");
  replace("AutoApply=-1\r\n", "AutoApply=1\r\n");
  replace("SatuRdc=0\r\n", "SatuRdc=1\r\n");
  EXPECT_EQ(UpdateSettingsText(kDefaultSettingsText, s), want);
}

TEST(SettingsWrite, KeepsOtherLinesAndAddsMissingKeysAndSections) {
  const std::string before =
      "; kept\n"
      "[position]\n"
      "x1 = 7\n"
      "Foo=bar\n"
      "\n"
      "[Mine]\n"
      "a=b\n";
  Settings s;
  s.X1 = 8;
  const std::string out = UpdateSettingsText(before, s);
  // Comments, unknown keys, blank lines and foreign sections are kept, and the matched key keeps
  // its spelling "x1" but loses its spaces. Missing keys go at the end of their section, before
  // its trailing blank line, and missing sections are appended. Every line end becomes CRLF.
  const std::string want =
      "; kept\r\n"
      "[position]\r\n"
      "x1=8\r\n"
      "Foo=bar\r\n"
      "Y1=32\r\nH1=410\r\nW1=237\r\nX2=190\r\nY2=32\r\nX3=0\r\nY3=380\r\nX4=30\r\nY4=70\r\n"
      "X5=200\r\nY5=100\r\n"
      "\r\n"
      "[Mine]\r\n"
      "a=b\r\n"
      "[Parameter]\r\n"
      "R0=0\r\nR1=0\r\nR2=255\r\nG0=0\r\nG1=0\r\nG2=255\r\nB0=0\r\nB1=0\r\nB2=255\r\n"
      "[Settings]\r\n"
      "Order=0\r\nOrigin=0\r\nMakeHistoryMode=0\r\nGraphFront=0\r\nScale=0\r\nPolarity=0\r\n"
      "StepL=2\r\nStepG=2\r\nAutoApply=1\r\nSatulation=10\r\nKidoRdc=0\r\nSatuRdc=0\r\n";
  EXPECT_EQ(out, want);
  // Writing the result again changes nothing.
  EXPECT_EQ(UpdateSettingsText(out, s), out);
}

// The image window's zoom lives in a section of its own that the first-run
// text does not have: it appears once a zoom other than 1:1 is kept, and then
// stays (so that going back to 1:1 is kept too).
TEST(SettingsWrite, ZoomSectionOnlyOnceTheZoomDiffersFromOneToOne) {
  // The default text has no [View], so a zoom of 1 adds nothing. Once the section exists it is
  // rewritten even for 1, and negative zooms are read as written.
  Settings s = ParseSettings(kDefaultSettingsText);
  ASSERT_EQ(s.Zoom, 1);
  const std::string plain = UpdateSettingsText(kDefaultSettingsText, s);
  EXPECT_EQ(plain.find("[View]"), std::string::npos);
  s.Zoom = 0;
  const std::string fit = UpdateSettingsText(plain, s);
  EXPECT_EQ(fit, plain + "[View]\r\nZoom=0\r\n");
  EXPECT_EQ(ParseSettings(fit).Zoom, 0);
  s.Zoom = 1;
  EXPECT_EQ(UpdateSettingsText(fit, s), plain + "[View]\r\nZoom=1\r\n");
  EXPECT_EQ(ParseSettings("[View]\nZoom=-4\n").Zoom, -4);
}

TEST(SettingsWrite, SoloPlaceholdersAreWrittenAsEndsAndKeptInTheSet) {
  Settings s;
  // In the first triple 256 is written as 0 and 511 as 255, while in the third triple 300 stays.
  // The check on s.Para shows the update rewrites the passed settings too.
  s.Para = {{{256, 0, 511}, {10, 5, 200}, {256, 3, 300}}};
  const Settings read = ParseSettings(UpdateSettingsText("", s));
  const ParaTriples want = {{{0, 0, 255}, {10, 5, 200}, {0, 3, 300}}};
  EXPECT_EQ(s.Para, want);
  EXPECT_EQ(read.Para, want);
}

TEST(SettingsFile, WriteThenReadGivesTheSameSettings) {
  TempDir dir;
  const SettingsFile file(dir.path());
  file.WriteDefaultText();
  Settings s;
  // Every field gets a value differing from its default, including parameters outside 0..255, so a
  // field that failed to round-trip would show.
  s.X2 = 1;  s.Y3 = -2;  s.Para[2] = {-3, 126, 999};
  s.Order = 1;  s.Origin = 1;  s.MakeHistoryMode = 1;  s.GraphFront = 1;  s.Scale = 1;
  s.Polarity = 1;  s.StepL = 0;  s.StepG = 3;  s.AutoApply = false;  s.Satulation = 55;
  s.KidoRdc = true;
  file.Write(s);
  EXPECT_EQ(file.Read(), s);
}

TEST(SettingsFile, WriteFailureNamesTheFileAndLeavesItIntact) {
  TempDir dir;
  const SettingsFile file(dir.path());
  file.WriteDefaultText();
  const std::string path = dir.Sub("TAV1.INI");
  // A read-only file must make Write throw with a message naming the path, and leave the old text
  // untouched.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  Settings s;
  s.X1 = 1234;
  try {
    file.Write(s);
    FAIL() << "a read-only settings file was written";
  } catch (const StateError& e) {
    EXPECT_EQ(std::string(e.what()), "設定ファイルを書き込めません: " + path + "\r\nファイルが読み取り専用です");
  }
  EXPECT_EQ(ReadAll(path), kDefaultSettingsText);

  // A folder that has gone away: the new file cannot even be started.
  const SettingsFile gone(dir.Sub("gone/"));
  try {
    gone.Write(s);
    FAIL() << "writing into a missing folder succeeded";
  } catch (const StateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "設定ファイルを書き込めません: " + dir.Sub("gone/TAV1.INI") + "\r\nフォルダがありません");
  }
}

// The settings file is opened once, without waiting: a pipe swapped in for it
// between the search for the file and its opening reads as no settings (the
// read defaults) at once, and a pipe under its name is never replaced by the
// default text.
TEST(SettingsFile, PipeUnderTheSettingsNameIsNeverWaitedOnOrReplaced) {
  TempDir dir;
  const SettingsFile file(dir.path());
  file.WriteDefaultText();
  const std::string path = dir.Sub("TAV1.INI");
  // The hook runs just before the read opens the path. Here it swaps the file for a FIFO, which
  // would block an ordinary open with no writer.
  SetBeforeReadOpenHookForTesting([&](const std::string& p) {
    if (p != path) return;
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  });
  const auto start = std::chrono::steady_clock::now();
  const Settings read = file.Read();
  SetBeforeReadOpenHookForTesting({});
  // Finishing within two seconds shows the open did not wait for a writer, and the result is the
  // read defaults.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(read, Settings{});
  ASSERT_TRUE(fs::is_fifo(path));

  // Both writes throw rather than replace the pipe, and the pipe is still there afterwards.
  EXPECT_THROW(file.WriteDefaultText(), StateError);
  Settings s;
  EXPECT_THROW(file.Write(s), StateError);
  EXPECT_TRUE(fs::is_fifo(path));
}

}  // namespace
}  // namespace tav1
