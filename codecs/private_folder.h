// The program's own temporary folder. Every temporary file of a run lives in
// it, so nothing in a folder shared with other users (/tmp) is ever followed,
// replaced or has its mode copied, and a file of the run is never readable by
// anyone else.
#pragma once

#include <string>
#include <vector>

namespace tav1 {

// Where private folders are made, best first: $XDG_RUNTIME_DIR, $TMPDIR, /tmp
// (each only when set and not empty), without trailing "/".
std::vector<std::string> TempBases();

// <base>/<prefix>-<pid>-XXXXXX, made by mkdtemp (mode 0700) in the first base
// of the list that takes it. It holds a file "lock", locked with flock for the
// folder's whole life, by which a later run tells a live folder from one left
// by a run that was killed. The folder is removed with everything in it when
// this object goes, and also when the program is ended by a signal (see
// livetemps::EndOnSignals).
class PrivateTempFolder {
 public:
  // Tries the bases in order: removes the stale folders of `prefix` there
  // (see RemoveStaleFolders), then makes the new one. Throws FileError when
  // no base takes one.
  PrivateTempFolder(const std::string& prefix, const std::vector<std::string>& bases);
  explicit PrivateTempFolder(const std::string& prefix) : PrivateTempFolder(prefix, TempBases()) {}
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  // With a trailing "/".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int lockFd_ = -1;
};

// Removes the folders <prefix>-<pid>-XXXXXX in `base` that belong to this user
// and whose program has ended: their lock is free, or, for a folder killed
// before its lock was in place, their process is gone. Anything else there
// (other users' folders, links, other names) is left alone. Returns how many
// were removed.
int RemoveStaleFolders(const std::string& base, const std::string& prefix);

}  // namespace tav1
