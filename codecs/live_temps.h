// Every temporary file and folder this process has made and not yet published
// or removed, so that a program ended by a signal still leaves nothing of its
// own behind: the live set is removed whole before the process exits.
#pragma once

#include <functional>
#include <string>

namespace tav1::livetemps {

// Creates a new file from `templ`, a path ending in "XXXXXX" that mkostemp
// replaces by the name it made (O_EXCL, so nothing already there is followed
// or opened; mode 0600; close-on-exec), locks it with flock for as long as the
// descriptor is open (a sweep of leftovers never takes a file being written)
// and records it as live. Returns the descriptor, or -1 with errno set;
// ECANCELED once the process is ending, when nothing new is made.
int CreateFile(std::string& templ);
// The file was renamed into place or removed: no longer ours to remove.
void Forget(const std::string& path);

// A folder removed with everything in it when the process ends by a signal.
void AddFolder(const std::string& path);
void ForgetFolder(const std::string& path);

// Held while a user's file is rewritten in place (a file with several hard
// links): the end of the process waits for the copy instead of cutting it
// short, which would leave the file half old, half new.
class InPlaceCopy {
 public:
  InPlaceCopy();
  ~InPlaceCopy();
  InPlaceCopy(const InPlaceCopy&) = delete;
  InPlaceCopy& operator=(const InPlaceCopy&) = delete;
  // False once the process is ending: the copy must not begin.
  bool Allowed() const { return allowed_; }

 private:
  bool allowed_ = false;
};

// Waits for running in-place copies, then removes every live file and folder.
// Nothing can be created afterwards; the caller is about to exit.
void RemoveAllForExit();

// SIGINT, SIGTERM and SIGHUP. The first `graceful` of them call onGraceful
// (with the signal number); the next one calls beforeExit, removes everything
// live and ends the process with status 128 + the signal number. Both
// callbacks run on a thread of their own, not inside a signal handler, so
// they may lock, allocate and print. Call once, early in main.
void EndOnSignals(int graceful, std::function<void(int)> onGraceful, std::function<void(int)> beforeExit = {});

}  // namespace tav1::livetemps
