#include "codecs/private_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codecs/file_io.h"
#include "codecs/live_temps.h"

namespace fs = std::filesystem;

namespace {

// A folder standing for the shared temporary folder (/tmp), so no real one is
// touched.
class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tav1-shared-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    shared_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(shared_, ec);
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(shared_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path shared_;
};

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(PrivateFolderTest, FolderIsTheOwnersAloneAndGoesAwayWithItsContents) {
  std::string path;
  {
    const tav1::PrivateTempFolder folder("tav1", {shared_.string()});
    path = folder.Path();
    const std::string name = fs::path(path.substr(0, path.size() - 1)).filename().string();
    EXPECT_EQ(name.rfind("tav1-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(ModeOf(path), 0700u);
    EXPECT_TRUE(fs::is_regular_file(path + "lock"));
    tav1::WriteFileAtomic(path + "TAV1tmp1.bmp", "x", 1, tav1::WriteFor::kScratch);
    EXPECT_EQ(ModeOf(path + "TAV1tmp1.bmp"), 0600u);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PrivateFolderTest, FirstBaseThatTakesAFolderIsUsed) {
  const std::string missing = (shared_ / "not-there").string();
  const tav1::PrivateTempFolder folder("tav1", {missing, shared_.string()});
  EXPECT_EQ(folder.Path().rfind(shared_.string() + "/tav1-", 0), 0u) << folder.Path();
  EXPECT_THROW(tav1::PrivateTempFolder("tav1", {missing}), tav1::FileError);
}

TEST(TempBasesTest, RuntimeFolderThenTmpdirThenTmp) {
  const char* keepRuntime = std::getenv("XDG_RUNTIME_DIR");
  const char* keepTmp = std::getenv("TMPDIR");
  const std::string savedRuntime = keepRuntime ? keepRuntime : "";
  const std::string savedTmp = keepTmp ? keepTmp : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1000/", 1);
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(tav1::TempBases(), (std::vector<std::string>{"/run/user/1000", "/var/tmp", "/tmp"}));
  setenv("XDG_RUNTIME_DIR", "", 1);
  unsetenv("TMPDIR");
  EXPECT_EQ(tav1::TempBases(), std::vector<std::string>{"/tmp"});
  if (keepRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  if (keepTmp) setenv("TMPDIR", savedTmp.c_str(), 1); else unsetenv("TMPDIR");
}

// A run removes the folders of runs that ended without removing their own,
// and nothing that may still be in use or is not its own to remove.
TEST_F(PrivateFolderTest, StaleFoldersOfEndedRunsAreRemovedAndNothingElse) {
  const std::string dead = std::to_string(DeadPid());
  const std::string me = std::to_string(::getpid());
  auto plant = [&](const std::string& name, bool withLock) {
    fs::create_directory(shared_ / name);
    std::ofstream(shared_ / name / "TAV1tmp1.bmp") << "left over";
    if (withLock) std::ofstream(shared_ / name / "lock");
    return shared_ / name;
  };
  plant("tav1-" + dead + "-aaaaaa", true);    // killed: its lock is free
  plant("tav1-" + dead + "-bbbbbb", false);   // killed before its lock was in place
  plant("tav1-" + me + "-cccccc", false);     // no lock yet, but its process lives
  const fs::path held = plant("tav1-" + dead + "-dddddd", true);  // lock held: alive
  plant("tav1-batch-" + dead + "-eeeeee", true);                  // another program's
  plant("tav1-" + dead + "-toolong", true);                       // not our naming
  fs::create_directory(shared_ / "victim");
  fs::create_symlink(shared_ / "victim", shared_ / ("tav1-" + dead + "-ffffff"));
  std::vector<std::string> others;
  if (::geteuid() == 0) {  // another user's folder, only root can plant one
    const fs::path theirs = plant("tav1-" + dead + "-gggggg", true);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    others.push_back(theirs.filename().string());
  }
  const int lock = ::open((held / "lock").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  std::optional<tav1::PrivateTempFolder> live;
  live.emplace("tav1", std::vector<std::string>{shared_.string()});
  EXPECT_EQ(tav1::RemoveStaleFolders(shared_.string(), "tav1"), 0);  // the sweep ran as the folder was made
  ::close(lock);

  std::vector<std::string> want = {
      "tav1-" + dead + "-dddddd", "tav1-" + dead + "-ffffff", "tav1-" + dead + "-toolong",
      "tav1-" + me + "-cccccc",   "tav1-batch-" + dead + "-eeeeee", "victim",
  };
  want.insert(want.end(), others.begin(), others.end());
  const std::string liveName = fs::path(live->Path().substr(0, live->Path().size() - 1)).filename().string();
  want.push_back(liveName);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Entries(), want);

  // Once its lock is free, the held one goes with the next sweep.
  EXPECT_EQ(tav1::RemoveStaleFolders(shared_.string(), "tav1"), 1);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(live->Path()));
}

// Ended by a signal, a program with EndOnSignals leaves none of its temporary
// files: neither its private folder nor the hidden file of a write in progress
// beside a user's file. Run in a child process, which the signal ends.
TEST_F(PrivateFolderTest, EndingSignalRemovesEverythingLive) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path pics = shared_ / "pics";
    fs::create_directories(pics);
    const pid_t child = ::fork();
    if (child == 0) {
      tav1::livetemps::EndOnSignals(0, {});
      tav1::PrivateTempFolder folder("tav1", {shared_.string()});
      tav1::WriteFileAtomic(folder.Path() + "TAV1rotate.bmp", "x", 1, tav1::WriteFor::kScratch);
      tav1::AtomicFileWriter unfinished((pics / "photo.png").string());
      unfinished.Write("half", 4);
      ::kill(::getpid(), sig);
      ::pause();
      ::_exit(0);  // not reached: the signal ends the program
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(Entries(), std::vector<std::string>{"pics"});
    EXPECT_TRUE(fs::is_empty(pics));
  }
}

}  // namespace
