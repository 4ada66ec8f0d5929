/*
 * Makes and removes the run's private temporary folders. TempBases gives the parent folders to
 * try. The constructor first sweeps each base for folders of the same prefix whose run has ended
 * (RemoveStaleFolders), then makes its own with mkdtemp. It adds a "lock" file held by flock, and
 * records the folder with livetemps. A folder counts as ended when its lock can be taken, or, when
 * it has no lock, when the pid in its name no longer exists. The destructor empties and removes
 * the folder, then closes the lock.
 */
#include "codecs/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "codecs/file_io.h"
#include "codecs/live_temps.h"

namespace tav1 {
namespace {

constexpr const char* kLock = "lock";
// The lock file is made and locked under this name, then renamed to kLock:
// a folder's "lock" is always held while its program lives.
constexpr const char* kLockBeingMade = ".lock-new";

// Removes everything in the folder open as `dfd`, never following a link.
void EmptyFolder(int dfd) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is used
  // and dfd stays open for the calls below.
  const int copy = ::dup(dfd);
  if (copy < 0) return;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    // Only a real folder is descended into. O_NOFOLLOW also refuses a link put in its place after
    // fstatat. A folder that is not empty by then stays.
    if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        EmptyFolder(sub);
        ::close(sub);
      }
      ::unlinkat(dfd, name, AT_REMOVEDIR);
    } else {
      ::unlinkat(dfd, name, 0);
    }
  }
  ::closedir(dir);
}

// <prefix>-<pid>-XXXXXX; the pid, or 0 when the name is not of that form.
long PidInName(const std::string& name, const std::string& prefix) {
  // Example: prefix "tav1", name "tav1-1234-abcXYZ": digits is 5, the dash is at 9, and the size
  // 16 equals 9 + 7, so the result is 1234. "tav1--abcXYZ" gives 0, since the dash is at digits.
  if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-')
    return 0;
  const std::size_t digits = prefix.size() + 1;
  const auto dash = name.find('-', digits);
  if (dash == std::string::npos || dash == digits || name.size() != dash + 7) return 0;
  if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(digits), name.begin() + static_cast<std::ptrdiff_t>(dash),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::strtol(name.c_str() + digits, nullptr, 10);
}

bool ProcessGone(long pid) {
  // The running program's own pid is never gone.
  if (pid == static_cast<long>(::getpid())) return false;
  // Signal 0 only checks that the process exists. EPERM, a process of another user, counts as
  // alive.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::vector<std::string> TempBases() {
  std::vector<std::string> bases;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') continue;
    std::string b = v;
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    bases.push_back(b);
  }
  bases.push_back("/tmp");
  return bases;
}

int RemoveStaleFolders(const std::string& base, const std::string& prefix) {
  const int bfd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (bfd < 0) return 0;
  const int copy = ::dup(bfd);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) ::close(copy);
    ::close(bfd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    const long pid = PidInName(name, prefix);
    if (pid <= 0) continue;
    struct stat st {};
    if (::fstatat(bfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    const int sub = ::openat(bfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    struct stat same {};
    // The opened folder must be the one stat'ed by name, so a folder swapped in between is left
    // alone.
    if (::fstat(sub, &same) == 0 && same.st_dev == st.st_dev && same.st_ino == st.st_ino) {
      const int lock = ::openat(sub, kLock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      // An exclusive lock taken without waiting means no live run holds it. The lock stays held
      // while the folder is emptied.
      const bool stale = lock >= 0 ? ::flock(lock, LOCK_EX | LOCK_NB) == 0 : ProcessGone(pid);
      if (stale) {
        EmptyFolder(sub);
        if (::unlinkat(bfd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
      }
      if (lock >= 0) ::close(lock);
    }
    ::close(sub);
  }
  ::closedir(dir);
  ::close(bfd);
  return removed;
}

PrivateTempFolder::PrivateTempFolder(const std::string& prefix, const std::vector<std::string>& bases) {
  int err = ENOENT;
  std::string made;
  for (const std::string& base : bases) {
    // Left-overs lie where the same surroundings made them; other bases are
    // not searched.
    RemoveStaleFolders(base, prefix);
    // The pid in the name lets a later run use ProcessGone when the lock was never made.
    std::string templ = base + "/" + prefix + "-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(templ.data()) != nullptr) {
      made = templ;
      break;
    }
    err = errno;
  }
  // err is the errno of the last base tried, or ENOENT when there were no bases.
  if (made.empty()) {
    const std::string where = bases.empty() ? std::string() : bases.front();
    throw FileError("一時フォルダを作成できません: " + where + " (" + std::strerror(err) + ")", FaultOfErrno(err),
                    err, where);
  }
  livetemps::AddFolder(made);
  path_ = made + "/";
  const int dfd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd >= 0) {
    // The file is named "lock" only once locked, so a "lock" found in a live folder is always
    // held. When a step fails, there is no lock, and the pid decides.
    lockFd_ = ::openat(dfd, kLockBeingMade, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX) == 0) ::renameat(dfd, kLockBeingMade, dfd, kLock);
    ::close(dfd);
  }
}

PrivateTempFolder::~PrivateTempFolder() {
  const std::string folder = path_.substr(0, path_.size() - 1);
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd >= 0) {
    EmptyFolder(dfd);
    ::close(dfd);
  }
  ::rmdir(folder.c_str());
  livetemps::ForgetFolder(folder);
  // The lock is closed last, so the folder counts as live until it is gone.
  if (lockFd_ >= 0) ::close(lockFd_);
}

}  // namespace tav1
