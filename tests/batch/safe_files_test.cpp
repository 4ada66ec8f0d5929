// tav1-batch and the files around its pictures: outputs that respect what is
// already there, inputs whose problem is named, damaged JPEGs, long names, and
// nothing of its own left behind, whatever signal ends it short of SIGKILL,
// and what SIGKILL leaves cleared by the next run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "batch_fixture.h"
#include "codecs/bmp_codec.h"
#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"

namespace tav1::batch::testing {
namespace {

const std::string kParams = "16,-40,235,0,30,250,-10,0,270";

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> Hidden(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().front() == '.') names.push_back(e.path().filename().string());
  return names;
}

using SafeFilesTest = BatchTest;

// With --overwrite an output is written as the editor saves: a write-protected
// file is refused (failed, exit 1, the output named), a link is followed and
// kept, every hard link sees the new picture, the mode stays.
TEST_F(SafeFilesTest, OutputsRespectProtectionLinksAndModes) {
  WriteBytes(Path("a.bmp"), TestCard24());
  const Bytes old = TestCard24(3, 3);
  const auto run = [&](const std::string& output) {
    return Run({"--overwrite", "--params", kParams, "-o", P(output), P("a.bmp")});
  };

  WriteBytes(Path("ro.bmp"), old);
  ::chmod(P("ro.bmp").c_str(), 0444);
  const RunOutput ro = run("ro.bmp");
  EXPECT_EQ(ro.code, kExitSomeNotWritten);
  EXPECT_NE(ro.err.find(P("a.bmp") + ": cannot write " + P("ro.bmp") + ": permission denied"), std::string::npos)
      << ro.err;
  EXPECT_NE(ro.err.find("0 processed, 0 rejected, 0 skipped, 1 failed"), std::string::npos) << ro.err;
  EXPECT_EQ(ReadBytes(Path("ro.bmp")), old);

  fs::create_directories(Path("real"));
  WriteBytes(Path("real/target.bmp"), old);
  fs::create_symlink("real/target.bmp", Path("link.bmp"));
  ASSERT_EQ(run("link.bmp").code, kExitAllWritten);
  EXPECT_TRUE(fs::is_symlink(Path("link.bmp")));
  const Bytes result = ReadBytes(Path("real/target.bmp"));
  EXPECT_NE(result, old);

  WriteBytes(Path("h1.bmp"), old);
  fs::create_hard_link(Path("h1.bmp"), Path("h2.bmp"));
  ::chmod(P("h1.bmp").c_str(), 0640);
  ASSERT_EQ(run("h1.bmp").code, kExitAllWritten);
  EXPECT_EQ(ReadBytes(Path("h2.bmp")), result);
  EXPECT_EQ(ModeOf(Path("h1.bmp")), 0640u);

  // A disk that fills up (here a file size limit) fails the picture and
  // names the output, never the hidden file beside it.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  const RunOutput full = run("full.bmp");
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(full.code, kExitSomeNotWritten);
  EXPECT_NE(full.err.find(P("a.bmp") + ": cannot write " + P("full.bmp") + ": " + std::strerror(EFBIG) + "\n"),
            std::string::npos)
      << full.err;
  EXPECT_NE(full.err.find("0 processed, 0 rejected, 0 skipped, 1 failed"), std::string::npos) << full.err;
  EXPECT_FALSE(fs::exists(Path("full.bmp")));

  // A second name of an input is the input: never written.
  fs::create_hard_link(Path("a.bmp"), Path("also-a.bmp"));
  EXPECT_EQ(run("also-a.bmp").code, kExitSomeNotWritten);
  EXPECT_EQ(ReadBytes(Path("a.bmp")), TestCard24());
  EXPECT_TRUE(Hidden(dir_).empty());
}

// An input that cannot be read as a picture file says what is wrong with it;
// each is a failure, not a refused picture, and the others are still done.
TEST_F(SafeFilesTest, InputProblemsAreNamed) {
  WriteBytes(Path("good.bmp"), TestCard24());
  ASSERT_EQ(::mkfifo(P("pipe.bmp").c_str(), 0600), 0);
  fs::create_directory(Path("folder.png"));
  fs::create_symlink("loop2.jpg", Path("loop1.jpg"));
  fs::create_symlink("loop1.jpg", Path("loop2.jpg"));
  const std::string tooLong = P(std::string(300, 'x') + ".bmp");
  const RunOutput r = Run({"--params", kParams, "--out-dir", P("out"), P("good.bmp"), P("pipe.bmp"), P("folder.png"),
                           P("loop1.jpg"), tooLong, P("gone.bmp")});
  EXPECT_EQ(r.code, kExitSomeNotWritten);
  for (const std::string& line :
       {P("pipe.bmp") + ": not a regular file", P("folder.png") + ": not a regular file",
        P("loop1.jpg") + ": too many levels of symbolic links", tooLong + ": file name too long",
        P("gone.bmp") + ": no such file"})
    EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << line << "\n" << r.err;
  EXPECT_NE(r.err.find("1 processed, 0 rejected, 0 skipped, 5 failed"), std::string::npos) << r.err;
}

// A JPEG cut short decodes with its lower part grey; the batch must not
// publish that as a corrected picture. A sound JPEG and a PNG need no
// temporary folder at all: they decode straight into memory.
TEST_F(SafeFilesTest, DamagedJpegFailsAndSoundOnesNeedNoTemporaryFolder) {
  std::vector<std::uint8_t> jpg = EncodeJpeg(TestCard24(320, 240), 90, false);
  WriteBytes(Path("sound.jpg"), jpg);
  WritePng(P("sound.png"), TestCard24(40, 30));
  jpg.resize(jpg.size() * 23 / 100);
  WriteBytes(Path("cut.jpg"), jpg);
  BatchEnvironment env = Env();
  env.tempRoot = P("no-such-folder");
  std::ostringstream out, err;
  const int code = RunBatch({"--params", kParams, "--out-dir", P("out"), P("cut.jpg"), P("sound.jpg"), P("sound.png")},
                            out, err, env);
  EXPECT_EQ(code, kExitSomeNotWritten);
  EXPECT_NE(err.str().find(P("cut.jpg") + ": damaged JPEG data (Premature end of JPEG file); nothing written\n"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("2 processed, 0 rejected, 0 skipped, 1 failed"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(Path("out/cut_tav1.jpg")));
  EXPECT_TRUE(fs::exists(Path("out/sound_tav1.jpg")));
  EXPECT_TRUE(fs::exists(Path("out/sound_tav1.png")));
}

// Every legal output name is written: the hidden name beside it is short.
TEST_F(SafeFilesTest, LongestLegalOutputNameIsWritten) {
  WriteBytes(Path("a.bmp"), TestCard24());
  const std::string name = std::string(251, 'o') + ".png";
  const RunOutput r = Run({"--params", kParams, "-o", P(name), P("a.bmp")});
  EXPECT_EQ(r.code, kExitAllWritten) << r.err;
  EXPECT_TRUE(fs::is_regular_file(Path(name)));
  EXPECT_TRUE(Hidden(dir_).empty());
}

// ------------------------------------------------------------------ signals

// tav1-batch run as a program, with its stderr in a file.
class RunningBatch {
 public:
  RunningBatch(const fs::path& dir, const std::vector<std::string>& args) : errPath_(dir / "stderr.txt") {
    std::vector<std::string> argv = {TAV1_BATCH_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> envs = {"TMPDIR=" + (dir / "tmp").string(),
                                           "LOCALAPPDATA=" + (dir / "ini").string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> av, ev;
    for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : envs) ev.push_back(const_cast<char*>(e.c_str()));
    av.push_back(nullptr);
    ev.push_back(nullptr);
    const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err, STDERR_FILENO);
      ::execve(av[0], av.data(), ev.data());
      ::_exit(127);
    }
    ::close(err);
  }
  ~RunningBatch() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  void Signal(int sig) const { ::kill(pid_, sig); }
  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    int s = 0;
    ::waitpid(pid_, &s, 0);
    status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return status_;
  }
  std::string Err() const {
    const Bytes b = ReadBytes(errPath_);
    return std::string(b.begin(), b.end());
  }
  pid_t Pid() const { return pid_; }

 private:
  fs::path errPath_;
  pid_t pid_ = -1;
  int status_ = -1;
};

bool WaitFor(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SignalTest : public BatchTest {
 protected:
  // Three pictures whose PNG outputs take a while to encode: an output's
  // hidden file exists for most of that time.
  std::vector<std::string> SlowArgs() {
    std::vector<std::string> args = {"-j", "1", "--format", "png", "--params", kParams, "--out-dir", P("out")};
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
      WriteBytes(Path(name), TestCard24(2500, 2000));
      args.push_back(P(name));
    }
    fs::create_directories(Path("out"));
    return args;
  }
  bool Writing() const { return !Hidden(Path("out")).empty(); }
};

// SIGHUP (as SIGINT and SIGTERM) lets the picture in progress finish and
// starts no other; nothing temporary is left anywhere.
TEST_F(SignalTest, FirstSignalFinishesThePictureInProgress) {
  RunningBatch batch(dir_, SlowArgs());
  ASSERT_TRUE(WaitFor([&] { return Writing(); }));
  batch.Signal(SIGHUP);
  EXPECT_EQ(batch.Wait(), kExitSomeNotWritten);
  EXPECT_NE(batch.Err().find("interrupted; 2 pictures were not started"), std::string::npos) << batch.Err();
  EXPECT_TRUE(Hidden(Path("out")).empty());
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
  EXPECT_TRUE(fs::exists(Path("out/a_tav1.png")));
  EXPECT_EQ(ReadFileBytes(P("out/a_tav1.png")).size(), fs::file_size(Path("out/a_tav1.png")));
}

// A second signal ends the program at once, but only after everything
// temporary (the output being written included) is removed.
TEST_F(SignalTest, SecondSignalStopsAtOnceAndLeavesNothing) {
  RunningBatch batch(dir_, SlowArgs());
  ASSERT_TRUE(WaitFor([&] { return Writing(); }));
  batch.Signal(SIGINT);
  batch.Signal(SIGTERM);
  const int status = batch.Wait();  // ended by whichever of the two came second
  EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << status;
  EXPECT_NE(batch.Err().find("interrupted again"), std::string::npos) << batch.Err();
  EXPECT_TRUE(Hidden(Path("out")).empty());
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

// What SIGKILL leaves (the run's private folder, an output's hidden file) is
// removed by the next run; its own naming only.
TEST_F(SignalTest, LeftoversOfAKilledRunAreRemovedByTheNext) {
  {
    RunningBatch batch(dir_, SlowArgs());
    ASSERT_TRUE(WaitFor([&] { return Writing(); }));
    batch.Signal(SIGKILL);
    batch.Wait();
  }
  ASSERT_FALSE(Hidden(Path("out")).empty());
  ASSERT_FALSE(fs::is_empty(Path("tmp")));
  WriteText(Path("out/.notes"), "someone else's");
  fs::create_directory(Path("tmp/unrelated"));

  WriteBytes(Path("small.bmp"), TestCard24());
  const RunOutput r = Run({"--params", kParams, "--out-dir", P("out"), P("small.bmp")});
  EXPECT_EQ(r.code, kExitAllWritten) << r.err;
  EXPECT_EQ(Hidden(Path("out")), std::vector<std::string>{".notes"});
  std::vector<std::string> tmp;
  for (const auto& e : fs::directory_iterator(Path("tmp"))) tmp.push_back(e.path().filename().string());
  EXPECT_EQ(tmp, std::vector<std::string>{"unrelated"});
}

}  // namespace
}  // namespace tav1::batch::testing
