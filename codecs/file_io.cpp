#include "codecs/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "codecs/live_temps.h"

namespace tav1 {
namespace {

std::function<void(const std::string&)>& BeforeReadOpenHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::string ReadMessage(const char* what, const std::string& path, const std::string& reason) {
  return std::string(what) + ": " + path + " (" + reason + ")";
}

std::string WriteMessage(const std::string& path, FileFault fault, int err) {
  return path + " に書き込めません\r\n" + WriteFaultReason(fault, err);
}

[[noreturn]] void ThrowWrite(const std::string& path, FileFault fault, int err) {
  throw FileError(WriteMessage(path, fault, err), fault, err, path);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// "<folder>/.tav1-<pid>-XXXXXX": short whatever the target's name, so a name
// of the longest legal length can still be written beside it.
constexpr const char* kTempPrefix = ".tav1-";

std::string TempTemplate(const std::string& target) {
  return FolderOf(target) + "/" + kTempPrefix + std::to_string(::getpid()) + "-XXXXXX";
}

// The process's umask, read without changing it where the system tells it
// (umask() can only be read by setting it, which would race with other
// threads creating files).
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t offset, int& err) {
  while (n > 0) {
    const std::size_t chunk = std::min<std::size_t>(n, 1u << 30);
    const ssize_t put = ::pwrite(fd, p, chunk, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      err = put < 0 ? errno : ENOSPC;
      return false;
    }
    p += put;
    offset += static_cast<std::uint64_t>(put);
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

void ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Where a write to `path` as a user's file goes, and what it finds there.
struct UserTarget {
  std::string path;  // the links followed
  bool exists = false;
  struct stat st {};
  bool inPlace = false;
};

// Follows symbolic links to the file they name (which need not exist yet) and
// checks that it may be written. Throws FileError naming `given`.
UserTarget PrepareUserWrite(const std::string& given, bool mustBeNew) {
  UserTarget t;
  t.path = given;
  if (given.empty()) ThrowWrite(given, FileFault::kNotFound, ENOENT);
  for (int depth = 0;; ++depth) {
    if (::lstat(t.path.c_str(), &t.st) != 0) {
      const int err = errno;
      if (err != ENOENT) ThrowWrite(given, FaultOfErrno(err), err);
      break;  // a new file (its folder is checked below)
    }
    if (!S_ISLNK(t.st.st_mode)) {
      t.exists = true;
      break;
    }
    if (mustBeNew) ThrowWrite(given, FileFault::kExists, EEXIST);
    if (depth >= 40) ThrowWrite(given, FileFault::kLinkLoop, ELOOP);
    std::vector<char> buf(static_cast<std::size_t>(std::max<off_t>(t.st.st_size, 255)) + 1);
    const ssize_t n = ::readlink(t.path.c_str(), buf.data(), buf.size());
    if (n < 0) ThrowWrite(given, FaultOfErrno(errno), errno);
    const std::string link(buf.data(), static_cast<std::size_t>(n));
    t.path = (link.front() == '/') ? link : FolderOf(t.path) + "/" + link;
  }
  if (t.exists) {
    if (!S_ISREG(t.st.st_mode)) ThrowWrite(given, FileFault::kNotRegular, S_ISDIR(t.st.st_mode) ? EISDIR : 0);
    if (mustBeNew) ThrowWrite(given, FileFault::kExists, EEXIST);
    // No write permission at all counts as protected also for a user whom
    // access() lets through (root): the owner meant it to stay.
    if ((t.st.st_mode & 0222) == 0) ThrowWrite(given, FileFault::kWriteProtected, EACCES);
    if (::access(t.path.c_str(), W_OK) != 0) {
      const int err = errno;
      ThrowWrite(given, err == EACCES ? FileFault::kWriteProtected : FaultOfErrno(err), err);
    }
    // A rename would give every other link the old picture, and a file of
    // another user would become ours; writing in place keeps both as they are.
    t.inPlace = t.st.st_nlink > 1 || (t.st.st_uid != ::geteuid() && ::geteuid() != 0);
  }
  // The new picture is written beside the target first.
  if (::access(FolderOf(t.path).c_str(), W_OK) != 0) ThrowWrite(given, FaultOfErrno(errno), errno);
  return t;
}

bool ProcessGone(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

FileFault FaultOfErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return FileFault::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return FileFault::kPermission;
    case ENAMETOOLONG: return FileFault::kNameTooLong;
    case ELOOP: return FileFault::kLinkLoop;
    case ENOSPC:
    case EDQUOT: return FileFault::kNoSpace;
    case EISDIR: return FileFault::kNotRegular;
    case EEXIST: return FileFault::kExists;
    default: return FileFault::kOther;
  }
}

std::string WriteFaultReason(FileFault fault, int err) {
  switch (fault) {
    case FileFault::kWriteProtected: return "書き込みが禁止されています";
    case FileFault::kPermission: return "書き込む権限がありません";
    case FileFault::kNotRegular: return "通常のファイルではありません";
    case FileFault::kNameTooLong: return "ファイル名が長すぎます";
    case FileFault::kLinkLoop: return "シンボリックリンクが循環しています";
    case FileFault::kNoSpace: return "ディスクの空きが足りません";
    case FileFault::kNotFound: return "フォルダが見つかりません";
    case FileFault::kExists: return "同名のファイルがあります";
    case FileFault::kOther: break;
  }
  return err != 0 ? std::strerror(err) : "書き込みに失敗しました";
}

void SetBeforeReadOpenHookForTesting(std::function<void(const std::string&)> hook) {
  BeforeReadOpenHook() = std::move(hook);
}

ReadableFile::ReadableFile(const std::string& path) {
  if (BeforeReadOpenHook()) BeforeReadOpenHook()(path);
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    throw FileError(ReadMessage("ファイルを開けません", path, std::strerror(err)), FaultOfErrno(err), err, path);
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    ::close(fd_);
    throw FileError(ReadMessage("ファイルを読み込めません", path, std::strerror(err)), FaultOfErrno(err), err, path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw FileError(ReadMessage("ファイルを読み込めません", path, "通常のファイルではありません"),
                    FileFault::kNotRegular, S_ISDIR(st.st_mode) ? EISDIR : 0, path);
  }
  ClearNonBlocking(fd_);
  size_ = static_cast<std::uint64_t>(st.st_size);
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::FILE* ReadableFile::ReleaseToStream() {
  std::FILE* f = ::fdopen(fd_, "rb");
  if (f != nullptr) fd_ = -1;
  return f;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  const ReadableFile file(path);
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(file.Size()));
  } catch (const std::bad_alloc&) {
    throw FileError(ReadMessage("ファイルが大きすぎて読み込めません", path, std::strerror(ENOMEM)),
                    FileFault::kOther, ENOMEM, path);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.Fd(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      throw FileError(ReadMessage("ファイルを読み込めません", path, std::strerror(err)), FaultOfErrno(err), err, path);
    }
    if (got == 0) break;  // the file shrank while we read it: keep what exists
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

std::optional<FileError> WriteRefusal(const std::string& path) {
  try {
    PrepareUserWrite(path, false);
  } catch (const FileError& e) {
    return e;
  }
  return std::nullopt;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path, WriteFor purpose)
    : path_(path), target_(path), purpose_(purpose) {
  if (purpose_ != WriteFor::kScratch) {
    const UserTarget t = PrepareUserWrite(path_, purpose_ == WriteFor::kNewUserFile);
    target_ = t.path;
    exists_ = t.exists;
    inPlace_ = t.inPlace;
    old_ = t.st;
  }
  tempPath_ = TempTemplate(target_);
  fd_ = livetemps::CreateFile(tempPath_);
  if (fd_ < 0) {
    const int err = errno;
    tempPath_.clear();
    ThrowWrite(path_, FaultOfErrno(err), err);
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) Discard();
}

void AtomicFileWriter::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    livetemps::Forget(tempPath_);
  }
  tempPath_.clear();
}

void AtomicFileWriter::Fail(int err) {
  Discard();
  ThrowWrite(path_, FaultOfErrno(err), err);
}

void AtomicFileWriter::Write(const void* data, std::size_t n) {
  if (fd_ < 0) ThrowWrite(path_, FileFault::kOther, EBADF);
  int err = 0;
  if (!WriteAll(fd_, static_cast<const std::uint8_t*>(data), n, written_, err)) Fail(err);
  written_ += n;
}

void AtomicFileWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  if (fd_ < 0) ThrowWrite(path_, FileFault::kOther, EBADF);
  int err = 0;
  if (!WriteAll(fd_, static_cast<const std::uint8_t*>(data), n, offset, err)) Fail(err);
  written_ = std::max<std::uint64_t>(written_, offset + n);
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) ThrowWrite(path_, FileFault::kOther, EBADF);
  if (purpose_ != WriteFor::kScratch && ::fsync(fd_) != 0) Fail(errno);
  if (inPlace_) {
    CopyIntoTarget();
  } else {
    PublishByRename();
  }
  committed_ = true;
}

void AtomicFileWriter::PublishByRename() {
  if (purpose_ != WriteFor::kScratch) {
    mode_t mode = 0666 & ~ProcessUmask();
    if (exists_) {
      mode = old_.st_mode & 07777;
      // Owner (only root may give a file away) and group before the mode:
      // changing them clears the set-id bits. A group that cannot be kept
      // takes its set-group-id bit with it.
      const uid_t owner = ::geteuid() == 0 ? old_.st_uid : static_cast<uid_t>(-1);
      if (::fchown(fd_, owner, old_.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
    }
    if (::fchmod(fd_, mode) != 0) Fail(errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
  int err = 0;
  if (purpose_ == WriteFor::kNewUserFile) {
    // Never replaces: atomic with renameat2; link + unlink where the file
    // system lacks it refuses an existing target just as atomically.
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) err = errno;
    if (err == EINVAL || err == ENOSYS) {
      err = 0;
      if (::link(tempPath_.c_str(), target_.c_str()) != 0) err = errno;
      if (err == 0) ::unlink(tempPath_.c_str());
    }
#else
    if (::link(tempPath_.c_str(), target_.c_str()) != 0) err = errno;
    if (err == 0) ::unlink(tempPath_.c_str());
#endif
  } else if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    err = errno;
  }
  if (err != 0) Fail(err);
  livetemps::Forget(tempPath_);
  tempPath_.clear();
  if (purpose_ == WriteFor::kScratch) return;
  // Make the rename itself durable; a failure here no longer endangers either file.
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void AtomicFileWriter::CopyIntoTarget() {
  const livetemps::InPlaceCopy copying;
  if (!copying.Allowed()) Fail(ECANCELED);
  const int out = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) Fail(errno);
  struct stat now {};
  if (::fstat(out, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old_.st_dev || now.st_ino != old_.st_ino) {
    ::close(out);
    Fail(EAGAIN);  // something else took its name since the checks: leave it alone
  }
  ClearNonBlocking(out);
  // Room for the new picture first, while the old bytes are still whole: a
  // full disk stops the write here, not halfway through the copy.
  if (written_ > 0 && ::fallocate(out, 0, 0, static_cast<off_t>(written_)) != 0) {
    const int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS) {
      ::ftruncate(out, now.st_size);
      ::close(out);
      Fail(err);
    }
  }
  int err = 0;
  std::vector<std::uint8_t> buf(std::size_t{1} << 20);
  for (std::uint64_t at = 0; at < written_ && err == 0;) {
    const ssize_t got = ::pread(fd_, buf.data(), std::min<std::uint64_t>(buf.size(), written_ - at), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      err = got < 0 ? errno : EIO;
      break;
    }
    if (WriteAll(out, buf.data(), static_cast<std::size_t>(got), at, err)) at += static_cast<std::uint64_t>(got);
  }
  if (err == 0 && ::ftruncate(out, static_cast<off_t>(written_)) != 0) err = errno;
  if (err == 0 && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  if (err != 0) {
    // The target is partly rewritten; the complete new picture is kept in
    // the hidden file, which the message names, instead of being removed. It
    // leaves the names a sweep of stale hidden files takes.
    ::close(fd_);
    fd_ = -1;
    livetemps::Forget(tempPath_);
    std::string kept = FolderOf(tempPath_) + "/.tav1-kept-" + tempPath_.substr(tempPath_.size() - 6);
    if (::rename(tempPath_.c_str(), kept.c_str()) != 0) kept = tempPath_;
    tempPath_.clear();
    throw FileError(WriteMessage(path_, FaultOfErrno(err), err) + "\r\n新しい画像は " + kept + " に残っています",
                    FaultOfErrno(err), err, path_);
  }
  Discard();  // the hidden file has served
}

void WriteFileAtomic(const std::string& path, const void* data, std::size_t n, WriteFor purpose) {
  AtomicFileWriter w(path, purpose);
  w.Write(data, n);
  w.Commit();
}

int RemoveStaleTempFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const int dfd = ::dirfd(dir);
  const std::size_t prefix = std::strlen(kTempPrefix);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // ".tav1-<pid>-XXXXXX"
    if (name.rfind(kTempPrefix, 0) != 0) continue;
    const auto dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix || name.size() != dash + 7) continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.begin() + static_cast<std::ptrdiff_t>(dash),
                     [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const long pid = std::strtol(name.c_str() + prefix, nullptr, 10);
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat same {};
    // A free lock alone is not enough: a writer holds it from creation until
    // just before the rename. Its process being gone settles it.
    if (::fstat(fd, &same) == 0 && same.st_ino == st.st_ino && same.st_dev == st.st_dev &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ProcessGone(pid) && ::unlinkat(dfd, name.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

BackgroundFileWriter::BackgroundFileWriter(const std::string& path) : path_(path) {
  tempPath_ = TempTemplate(path);
  fd_ = livetemps::CreateFile(tempPath_);
  if (fd_ < 0) {
    failErr_ = errno;
    tempPath_.clear();
    return;  // no worker: Finish() reports it
  }
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    ::unlink(path_.c_str());  // no second thread to be had: Put writes on the caller's
  }
}

BackgroundFileWriter::~BackgroundFileWriter() {
  Stop();
  Discard();
}

void BackgroundFileWriter::Stop() noexcept {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    closing_ = true;
    cancel_ = true;
  }
  cv_.notify_one();
  worker_.join();
}

void BackgroundFileWriter::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    livetemps::Forget(tempPath_);
  }
  tempPath_.clear();
}

void BackgroundFileWriter::Put(std::uint64_t offset, const void* data, std::size_t n) {
  if (n == 0 || fd_ < 0) return;
  if (!worker_.joinable()) return WriteRange({offset, static_cast<const std::uint8_t*>(data), n, {}});
  {
    std::lock_guard<std::mutex> lock(m_);
    queue_.push_back({offset, static_cast<const std::uint8_t*>(data), n, {}});
  }
  cv_.notify_one();
}

void BackgroundFileWriter::Post(std::function<void()> job) {
  if (!job) return;
  if (!worker_.joinable()) return job();
  {
    std::lock_guard<std::mutex> lock(m_);
    queue_.push_back({0, nullptr, 0, std::move(job)});
  }
  cv_.notify_one();
}

void BackgroundFileWriter::Run() {
  // The old file goes first, while the producer is still busy. Anything other
  // than a file (a folder, say) stays and makes the final rename fail.
  ::unlink(path_.c_str());
  for (;;) {
    Range r{};
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (cancel_ || queue_.empty()) return;
      r = std::move(queue_.front());
      queue_.pop_front();
    }
    if (r.job) {
      r.job();
    } else {
      WriteRange(r);
    }
  }
}

void BackgroundFileWriter::WriteRange(Range r) {
  if (failErr_ != 0) return;  // the file is lost anyway
  int err = 0;
  if (!WriteAll(fd_, r.data, r.n, r.offset, err)) failErr_ = err;
}

void BackgroundFileWriter::Finish() {
  if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_);
      closing_ = true;
    }
    cv_.notify_one();
    worker_.join();  // failErr_ is this thread's again
  }
  if (failErr_ == 0 && fd_ < 0) failErr_ = EBADF;  // a second Finish()
  if (failErr_ == 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      failErr_ = errno;
    } else if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
      failErr_ = errno;
    } else {
      livetemps::Forget(tempPath_);
      tempPath_.clear();
      return;
    }
  }
  Discard();
  ThrowWrite(path_, FaultOfErrno(failErr_), failErr_);
}

}  // namespace tav1
