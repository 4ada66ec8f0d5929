#include "codecs/file_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tav1_file_io_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(FileIoTest, WriteReplacesOldFileAndLeavesNoTempBehind) {
  const std::string path = (dir_ / "a.bin").string();
  tav1::WriteFileAtomic(path, "old contents", 12);
  tav1::WriteFileAtomic(path, "new", 3);
  EXPECT_EQ(Slurp(path), "new");
  EXPECT_EQ(EntryCount(), 1u);
  const auto bytes = tav1::ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
}

TEST_F(FileIoTest, UncommittedWriterKeepsOldFile) {
  const std::string path = (dir_ / "keep.bin").string();
  tav1::WriteFileAtomic(path, "keep", 4);
  {
    tav1::AtomicFileWriter w(path);
    w.Write("half", 4);
  }
  EXPECT_EQ(Slurp(path), "keep");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileIoTest, FailedRenameKeepsTargetAndNamesIt) {
  // A folder in the way makes the final rename fail after the data was written.
  const fs::path target = dir_ / "busy";
  fs::create_directory(target);
  try {
    tav1::WriteFileAtomic(target.string(), "x", 1);
    FAIL() << "expected CodecError";
  } catch (const tav1::CodecError& e) {
    EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileIoTest, ErrorsNameTheFile) {
  const std::string missingDir = (dir_ / "no" / "such.bmp").string();
  EXPECT_THROW(tav1::WriteFileAtomic(missingDir, "x", 1), tav1::CodecError);
  for (const std::string& p : {(dir_ / "absent.bmp").string(), dir_.string()}) {
    try {
      tav1::ReadFileBytes(p);
      ADD_FAILURE() << "read of " << p << " should fail";
    } catch (const tav1::CodecError& e) {
      EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
    }
  }
}

TEST_F(FileIoTest, EmptyFileReadsAsNoBytes) {
  const std::string path = (dir_ / "empty").string();
  tav1::WriteFileAtomic(path, "", 0);
  EXPECT_TRUE(tav1::ReadFileBytes(path).empty());
}

// Ranges handed over in any order (here backwards, as bottom-up rows arrive)
// land at their offsets; the result replaces the old file only at Finish.
TEST_F(FileIoTest, BackgroundWriterPlacesRangesAndPublishesOnFinish) {
  const std::string path = (dir_ / "scratch.bmp").string();
  tav1::WriteFileAtomic(path, "an older and much longer file", 29);
  const std::string want = "HEAD-rows3-rows2-rows1-";
  {
    tav1::BackgroundFileWriter w(path);
    w.Put(0, want.data(), 5);
    for (std::size_t at : {17u, 11u, 5u}) w.Put(at, want.data() + at, 6);
    w.Put(23, want.data(), 0);  // empty ranges are allowed and write nothing
    w.Finish();
  }
  EXPECT_EQ(Slurp(path), want);
  EXPECT_EQ(EntryCount(), 1u);  // no hidden file left
}

// Posted jobs run on the writer's thread in their turn among the ranges, all
// before Finish returns; a writer destroyed unfinished runs no more of them.
TEST_F(FileIoTest, BackgroundWriterRunsPostedJobsInOrderBeforeFinishReturns) {
  const std::string path = (dir_ / "jobs.bmp").string();
  std::string seen;  // written by the jobs only, read after Finish
  {
    tav1::BackgroundFileWriter w(path);
    for (char c : std::string("abc")) {
      w.Put(static_cast<std::uint64_t>(c - 'a'), "abc" + (c - 'a'), 1);
      w.Post([&seen, c] { seen += c; });
    }
    w.Finish();
    EXPECT_EQ(seen, "abc");
  }
  EXPECT_EQ(Slurp(path), "abc");
}

// Every failure surfaces at Finish (never at construction, so a producer can
// report its own failure first), names the file and leaves no partial file.
TEST_F(FileIoTest, BackgroundWriterFailuresThrowAtFinishAndLeaveNothingPartial) {
  enum class Trouble { MissingFolder, FolderInTheWay, FileSizeLimit };
  struct Case {
    const char* name;
    Trouble trouble;
    std::size_t entriesAfter;  // in the test folder
  };
  const Case cases[] = {
      {"missing folder", Trouble::MissingFolder, 0},
      {"folder in the way", Trouble::FolderInTheWay, 1},
      {"file size limit", Trouble::FileSizeLimit, 0},
  };
  const std::string data(1 << 16, 'x');
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const bool limited = c.trouble == Trouble::FileSizeLimit;
    const fs::path target = c.trouble == Trouble::MissingFolder ? dir_ / "absent" / "t.bmp" : dir_ / "t.bmp";
    if (c.trouble == Trouble::FolderInTheWay) fs::create_directory(target);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (limited) {
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      rlimit small = saved;
      small.rlim_cur = 1000;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    try {
      tav1::BackgroundFileWriter w(target.string());
      w.Put(0, data.data(), data.size());
      w.Finish();
      ADD_FAILURE() << c.name << ": expected CodecError";
    } catch (const tav1::CodecError& e) {
      EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << c.name << ": " << e.what();
    }
    if (limited) setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(EntryCount(), c.entriesAfter) << c.name;
    EXPECT_FALSE(fs::is_regular_file(target)) << c.name;
  }
}

TEST_F(FileIoTest, BackgroundWriterDestroyedUnfinishedPublishesNothing) {
  const std::string path = (dir_ / "t.bmp").string();
  const std::string data(1 << 20, 'y');
  {
    tav1::BackgroundFileWriter w(path);
    for (std::size_t at = 0; at < data.size(); at += 4096) w.Put(at, data.data() + at, 4096);
  }
  EXPECT_EQ(EntryCount(), 0u);
}

// ---------------------------------------------------------------- user files

using tav1::FileFault;
using tav1::WriteFor;

std::vector<std::string> HiddenIn(const fs::path& dir) {
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().front() == '.') hidden.push_back(e.path().filename().string());
  return hidden;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A process id that no process has: that of a child already reaped.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Writing through a link writes the file it names, wherever that is, and the
// link stays a link; a dangling link gets its file.
TEST_F(FileIoTest, UserFileLinksAreFollowedAndKept) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> makeLink;  // makes dir/link.png
    const char* target;                             // the file that must get the bytes
  };
  const Case cases[] = {
      {"relative", [](const fs::path& d) { fs::create_symlink("pics/real.png", d / "link.png"); }, "pics/real.png"},
      {"absolute", [](const fs::path& d) { fs::create_symlink(d / "pics/real.png", d / "link.png"); }, "pics/real.png"},
      {"a chain of two",
       [](const fs::path& d) {
         fs::create_symlink("pics/real.png", d / "hop");
         fs::create_symlink("hop", d / "link.png");
       },
       "pics/real.png"},
      {"dangling", [](const fs::path& d) { fs::create_symlink("pics/new.png", d / "link.png"); }, "pics/new.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "pics");
    tav1::WriteFileAtomic((dir_ / "pics/real.png").string(), "old", 3);
    c.makeLink(dir_);
    tav1::WriteFileAtomic((dir_ / "link.png").string(), "new picture", 11);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
    EXPECT_EQ(Slurp(dir_ / c.target), "new picture");
    EXPECT_TRUE(HiddenIn(dir_).empty());
    EXPECT_TRUE(HiddenIn(dir_ / "pics").empty());
  }
}

// Every name of a file with several hard links sees the new picture: the file
// is rewritten in place (same inode), only after the new bytes are complete.
TEST_F(FileIoTest, HardLinkedFileIsRewrittenInPlace) {
  const fs::path a = dir_ / "a.bmp";
  const fs::path b = dir_ / "b.bmp";
  tav1::WriteFileAtomic(a.string(), "a much longer old picture", 25);
  fs::create_hard_link(a, b);
  ::chmod(a.c_str(), 0604);
  struct stat before {};
  ::stat(a.c_str(), &before);

  tav1::WriteFileAtomic(b.string(), "new", 3);
  struct stat after {};
  ::stat(a.c_str(), &after);
  EXPECT_EQ(Slurp(a), "new");  // and shorter: the old tail is gone
  EXPECT_EQ(Slurp(b), "new");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ModeOf(a), 0604u);
  EXPECT_TRUE(HiddenIn(dir_).empty());

  // A failure while the new picture is still being made (here a file size
  // limit) leaves the old bytes in every name and nothing hidden.
  const std::string big(1 << 16, 'x');
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(tav1::WriteFileAtomic(a.string(), big.data(), big.size()), tav1::FileError);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(Slurp(a), "new");
  EXPECT_EQ(Slurp(b), "new");
  EXPECT_TRUE(HiddenIn(dir_).empty());
}

// A replaced file keeps its permission bits (set-group-id included), and, for
// root, its owner and group; a new file gets 0666 less the umask.
TEST_F(FileIoTest, ReplacedFileKeepsModeOwnerAndGroup) {
  const fs::path p = dir_ / "kept.png";
  tav1::WriteFileAtomic(p.string(), "old", 3);
  EXPECT_EQ(ModeOf(p), 0666u & ~static_cast<unsigned>([] {
                         const mode_t m = ::umask(0);
                         ::umask(m);
                         return m;
                       }()));
  ASSERT_EQ(::chmod(p.c_str(), 02640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);  // another user's file
  }
  tav1::WriteFileAtomic(p.string(), "new", 3);
  struct stat st {};
  ::stat(p.c_str(), &st);
  EXPECT_EQ(Slurp(p), "new");
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

// What may not be written is refused before anything is written: the target
// stays as it was, no hidden file is left, and the error says why and names
// the file. WriteRefusal foresees the same refusal.
TEST_F(FileIoTest, RefusedTargetsStayAsTheyWere) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> setup;  // returns the path to write
    WriteFor purpose;
    FileFault fault;
    const char* reason;
  };
  const auto existing = [](const char* name, mode_t mode) {
    return [=](const fs::path& d) {
      tav1::WriteFileAtomic((d / name).string(), "old", 3);
      ::chmod((d / name).c_str(), mode);
      return d / name;
    };
  };
  const Case cases[] = {
      {"write-protected", existing("ro.png", 0444), WriteFor::kUserFile, FileFault::kWriteProtected,
       "書き込みが禁止されています"},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "dir.png"); return d / "dir.png"; },
       WriteFor::kUserFile, FileFault::kNotRegular, "通常のファイルではありません"},
      {"a pipe", [](const fs::path& d) { ::mkfifo((d / "p.png").c_str(), 0600); return d / "p.png"; },
       WriteFor::kUserFile, FileFault::kNotRegular, "通常のファイルではありません"},
      {"a link loop", [](const fs::path& d) { fs::create_symlink("l2.png", d / "l1.png"); fs::create_symlink("l1.png", d / "l2.png"); return d / "l1.png"; },
       WriteFor::kUserFile, FileFault::kLinkLoop, "シンボリックリンクが循環しています"},
      {"no folder", [](const fs::path& d) { return d / "absent" / "x.png"; }, WriteFor::kUserFile,
       FileFault::kNotFound, "フォルダが見つかりません"},
      {"a name of 256 bytes", [](const fs::path& d) { return d / (std::string(252, 'n') + ".png"); },
       WriteFor::kUserFile, FileFault::kNameTooLong, "ファイル名が長すぎます"},
      {"an existing file, never replaced", existing("old.png", 0644), WriteFor::kNewUserFile, FileFault::kExists,
       "同名のファイルがあります"},
      {"a dangling link, never replaced", [](const fs::path& d) { fs::create_symlink("nowhere", d / "dl.png"); return d / "dl.png"; },
       WriteFor::kNewUserFile, FileFault::kExists, "同名のファイルがあります"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path target = c.setup(dir_);
    struct stat before {};
    const bool existed = ::lstat(target.c_str(), &before) == 0;
    try {
      tav1::WriteFileAtomic(target.string(), "new", 3, c.purpose);
      ADD_FAILURE() << "written";
    } catch (const tav1::FileError& e) {
      EXPECT_EQ(e.fault, c.fault);
      EXPECT_EQ(std::string(e.what()), target.string() + " に書き込めません\r\n" + c.reason);
    }
    if (c.purpose == WriteFor::kUserFile) {
      const std::optional<tav1::FileError> refusal = tav1::WriteRefusal(target.string());
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->fault, c.fault);
    }
    struct stat after {};
    EXPECT_EQ(::lstat(target.c_str(), &after) == 0, existed);
    if (existed) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      if (S_ISREG(after.st_mode)) {
        EXPECT_EQ(Slurp(target), "old");
      }
    }
    EXPECT_TRUE(HiddenIn(dir_).empty());
  }
  EXPECT_FALSE(tav1::WriteRefusal((dir_ / "fresh.png").string()).has_value());
}

// The hidden name does not grow with the target's: a name of 255 bytes, the
// longest a folder takes, is written by each writer.
TEST_F(FileIoTest, LongestLegalNameIsWrittenByEveryWriter) {
  const std::string name = std::string(251, 'q') + ".bmp";
  ASSERT_EQ(name.size(), 255u);
  const fs::path target = dir_ / name;
  for (WriteFor purpose : {WriteFor::kUserFile, WriteFor::kScratch}) {
    tav1::WriteFileAtomic(target.string(), "abc", 3, purpose);
    EXPECT_EQ(Slurp(target), "abc");
  }
  fs::remove(target);
  tav1::WriteFileAtomic(target.string(), "new", 3, WriteFor::kNewUserFile);
  tav1::BackgroundFileWriter w(target.string());
  w.Put(0, "xyz", 3);
  w.Finish();
  EXPECT_EQ(Slurp(target), "xyz");
  EXPECT_EQ(EntryCount(), 1u);
}

// A scratch file belongs in the program's private folder: whatever has its
// name is replaced, never followed, and the new file is the owner's alone.
TEST_F(FileIoTest, ScratchFileReplacesALinkInsteadOfFollowingIt) {
  const fs::path victim = dir_ / "victim.txt";
  tav1::WriteFileAtomic(victim.string(), "keep", 4);
  const fs::path scratch = dir_ / "TAV1rotate.bmp";
  fs::create_symlink(victim, scratch);
  tav1::WriteFileAtomic(scratch.string(), "tmp", 3, WriteFor::kScratch);
  EXPECT_FALSE(fs::is_symlink(scratch));
  EXPECT_EQ(Slurp(scratch), "tmp");
  EXPECT_EQ(ModeOf(scratch), 0600u);
  EXPECT_EQ(Slurp(victim), "keep");
}

// Hidden files of writers that were killed are swept; anything that may still
// be in use, or is not ours, stays.
TEST_F(FileIoTest, StaleHiddenFilesOfEndedWritersAreRemoved) {
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> stale = {".tav1-" + dead + "-a1B2c3"};
  const std::vector<std::string> kept = {
      ".tav1-" + alive + "-d4E5f6",  // a live writer's, between its lock and its rename
      ".tav1-" + dead + "-locked",   // locked below: its writer lives on elsewhere
      ".tav1-" + dead + "-toolongname",
      ".other-" + dead + "-a1B2c3",
      "photo.png",
  };
  for (const auto& n : stale) tav1::WriteFileAtomic((dir_ / n).string(), "x", 1, WriteFor::kScratch);
  for (const auto& n : kept) tav1::WriteFileAtomic((dir_ / n).string(), "x", 1, WriteFor::kScratch);
  fs::create_symlink(dir_ / "photo.png", dir_ / (".tav1-" + dead + "-linkzz"));
  const int lock = ::open((dir_ / (".tav1-" + dead + "-locked")).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  EXPECT_EQ(tav1::RemoveStaleTempFiles(dir_.string()), 1);
  ::close(lock);
  for (const auto& n : stale) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
  EXPECT_TRUE(fs::is_symlink(dir_ / (".tav1-" + dead + "-linkzz")));
}

}  // namespace
