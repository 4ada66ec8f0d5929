/*
 * Keeps one process-wide registry of temporary files, folders and running in-place copies, guarded
 * by a single mutex, which RemoveAllForExit empties from disk when the process is ending. The
 * signal handler only writes the signal number as one byte into a pipe. A detached thread reads
 * that pipe, runs the callbacks and, past the graceful count, cleans up and calls _exit. The
 * ending flag, set under the same lock, refuses new files and copies from then on.
 */
#include "codecs/live_temps.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace tav1::livetemps {
namespace {

struct Registry {
  std::mutex m;
  std::condition_variable copiesDone;
  std::set<std::string> files;
  std::set<std::string> folders;
  // InPlaceCopy objects that were allowed and are not yet destroyed; RemoveAllForExit blocks until
  // this is zero.
  int copies = 0;
  bool ending = false;
};

// Never destroyed: the signal thread may still use it while static objects
// are torn down at exit.
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

int gSignalPipe[2] = {-1, -1};

// Does only one write to the pipe and restores errno, so the interrupted code sees its own errno
// value.
void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &b, 1);
  errno = saved;
}

}  // namespace

int CreateFile(std::string& templ) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.m);
  // The flag is tested and the file recorded under the same lock, so no file can be created after
  // RemoveAllForExit has run.
  if (r.ending) {
    errno = ECANCELED;
    return -1;
  }
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::flock(fd, LOCK_EX | LOCK_NB);  // a fresh file: nobody else can hold it
  r.files.insert(templ);
  return fd;
}

void Forget(const std::string& path) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.m);
  r.files.erase(path);
}

void AddFolder(const std::string& path) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.m);
  r.folders.insert(path);
}

void ForgetFolder(const std::string& path) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.m);
  r.folders.erase(path);
}

InPlaceCopy::InPlaceCopy() {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.m);
  // Once ending is set the copy is not counted and allowed_ stays false, so the destructor leaves
  // the count alone.
  if (r.ending) return;
  ++r.copies;
  allowed_ = true;
}

InPlaceCopy::~InPlaceCopy() {
  if (!allowed_) return;
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.m);
  if (--r.copies == 0) r.copiesDone.notify_all();
}

void RemoveAllForExit() {
  Registry& r = R();
  std::unique_lock<std::mutex> lock(r.m);
  r.ending = true;
  // wait releases the mutex while it sleeps, so destructors of running copies can take it and
  // count down; ending is set first, so no new copy joins meanwhile.
  r.copiesDone.wait(lock, [&] { return r.copies == 0; });
  for (const std::string& f : r.files) ::unlink(f.c_str());
  r.files.clear();
  for (const std::string& d : r.folders) {
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
  }
  r.folders.clear();
}

void EndOnSignals(int graceful, std::function<void(int)> onGraceful, std::function<void(int)> beforeExit) {
  // A second call returns at once. If pipe2 fails, no handler is installed and the signals keep
  // their default action.
  if (gSignalPipe[0] >= 0) return;
  if (::pipe2(gSignalPipe, O_CLOEXEC) != 0) return;
  std::thread([graceful, onGraceful = std::move(onGraceful), beforeExit = std::move(beforeExit)] {
    int seen = 0;
    for (;;) {
      unsigned char b = 0;
      const ssize_t n = ::read(gSignalPipe[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 bytes means the write end is closed; the thread then ends.
      if (n != 1) return;
      const int sig = b;
      // Example: with graceful = 1, the first signal only calls onGraceful, and the second removes
      // everything and exits with 128 + 2 = 130 for SIGINT.
      if (++seen <= graceful) {
        if (onGraceful) onGraceful(sig);
        continue;
      }
      if (beforeExit) beforeExit(sig);
      RemoveAllForExit();
      ::_exit(128 + sig);
    }
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  // SA_RESTART makes system calls interrupted by the handler restart rather than fail with EINTR.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace tav1::livetemps
