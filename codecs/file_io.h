// Whole-file reads through one descriptor, and crash-safe writes that respect
// what is already at the target.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "codecs/codec_error.h"

namespace tav1 {

// Why a file could not be read or written, in a form callers can word in
// their own language.
enum class FileFault {
  kOther,           // see the errno value
  kNotFound,        // no such file, or a folder on its way is missing
  kNotRegular,      // a folder, pipe, device or socket
  kPermission,      // the system refused access to the file or its folder
  kWriteProtected,  // the file has no write permission at all
  kNameTooLong,     // a name or the whole path is longer than the system allows
  kLinkLoop,        // too many levels of symbolic links
  kNoSpace,         // the disk or the quota is full
  kExists,          // a write that must not replace found a file already there
};

FileFault FaultOfErrno(int err);

// A CodecError that also says what went wrong and with which file. what() is
// the user's text (Japanese, naming the file).
struct FileError : CodecError {
  FileError(const std::string& message, FileFault f, int e, std::string p)
      : CodecError(message), fault(f), err(e), path(std::move(p)) {}
  FileFault fault;
  int err;           // errno where one applies, else 0
  std::string path;  // the file as the caller named it
};

// The reason part of a write error's text (Japanese), e.g. "書き込みが禁止されています".
std::string WriteFaultReason(FileFault fault, int err);

// A file opened once for reading: open with O_NONBLOCK (a pipe or a device is
// never waited on), checked through the descriptor with fstat, refused unless
// it is a regular file, then read only through that descriptor. So a file
// swapped for something else after a caller's check is still caught.
class ReadableFile {
 public:
  // Throws FileError (kNotRegular for a folder, pipe or device).
  explicit ReadableFile(const std::string& path);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  int Fd() const { return fd_; }
  std::uint64_t Size() const { return size_; }
  // A stdio stream on the descriptor (for libjpeg and libpng), which then
  // owns it; nullptr when the stream cannot be made.
  std::FILE* ReleaseToStream();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The whole file through a ReadableFile; throws FileError naming the file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// Tests only: runs with the path right before every ReadableFile opens it,
// where a test swaps the file for a pipe. An empty function removes it.
void SetBeforeReadOpenHookForTesting(std::function<void(const std::string&)> hook);

// What a write is for.
enum class WriteFor {
  // A user's file. A symbolic link is followed and kept (the file it points
  // to is written); a file that may not be written is refused; a replaced
  // file keeps its mode, and its owner and group where the system allows;
  // a file with several hard links, or one that belongs to another user, is
  // rewritten in place so that every link sees the new picture and nothing
  // about the file changes but its bytes. Synced to disk before it counts.
  kUserFile,
  // The same, but anything already at the path (a link included) is never
  // replaced: FileError kExists.
  kNewUserFile,
  // A file in the program's private temporary folder: nothing is followed,
  // the new file replaces whatever has that name, mode 0600, not synced.
  kScratch,
};

// Writes a new file under a short hidden name beside the target
// (".tav1-<pid>-XXXXXX", so every legal file name can be written) and renames
// it over the target, so a reader sees either the old file or the complete new
// one; no half-written file is ever left under the target's name. A file
// rewritten in place (see kUserFile) is first written whole to the hidden
// file and synced, and only then copied into the target: a failure before the
// copy leaves the old file as it was. Any failure removes the hidden file
// (except when the copy into the target itself fails: the hidden file then
// keeps the new picture and the error names it) and throws FileError naming
// the target. Nothing is published until Commit(); destroying an uncommitted
// writer discards it.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path, WriteFor purpose = WriteFor::kUserFile);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Appends after the furthest byte written so far.
  void Write(const void* data, std::size_t n);
  // Writes at a file offset, in any order (a BMP's rows are stored bottom-up);
  // every byte up to the furthest one written must have been written by Commit.
  void WriteAt(std::uint64_t offset, const void* data, std::size_t n);
  void Commit();
  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void Fail(int err);
  void Discard() noexcept;
  void CopyIntoTarget();
  void PublishByRename();

  std::string path_;    // as given; named in errors
  std::string target_;  // the file written: path_ with its links followed
  WriteFor purpose_;
  bool exists_ = false;  // target_ existed when the writer began
  bool inPlace_ = false;
  struct stat old_ {};   // target_ when the writer began
  std::string tempPath_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  bool committed_ = false;
};

void WriteFileAtomic(const std::string& path, const void* data, std::size_t n,
                     WriteFor purpose = WriteFor::kUserFile);

// The refusal that writing `path` as a user's file would meet before anything
// is written (write-protected, not a regular file, name too long, folder
// missing or not writable...), or nothing when the write may go ahead.
std::optional<FileError> WriteRefusal(const std::string& path);

// Removes the hidden files AtomicFileWriter leaves in `folder` when its
// program is killed while writing: only our own names, only files of this
// user, only those whose writer has ended (their lock is free and their
// process is gone). Returns how many were removed.
int RemoveStaleTempFiles(const std::string& folder);

// Writes a scratch file (WriteFor::kScratch) from a second thread while its
// bytes are still being produced: the producer hands over byte ranges as they
// become final, in any order, and a worker writes each at its file offset.
//
// The data goes to a new hidden file beside `path`, which Finish() renames to
// `path`, so no reader ever finds a partly written file under that name. A
// file already at `path` is removed by the worker when it starts, not
// replaced by the rename: on ext4 a rename over an existing file first
// flushes the new file's data to disk, and unlinking a large file takes a
// while, both of which would otherwise be waited for. So after a failure
// the old file may be gone, but nothing partial is left under `path` and the
// hidden file is removed. Nothing is synced: scratch files only.
//
// Errors are all reported by Finish() (FileError naming `path`), so a
// producer that fails on its own account can report that first. Destroying
// the writer without Finish() stops the worker and removes the hidden file.
class BackgroundFileWriter {
 public:
  explicit BackgroundFileWriter(const std::string& path);
  ~BackgroundFileWriter();
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

  // Queues [data, data + n) for file offset `offset`. The bytes must stay
  // valid and unchanged until Finish() returns or the writer is destroyed.
  void Put(std::uint64_t offset, const void* data, std::size_t n);
  // Queues a job to run on the writer's thread after the ranges queued before
  // it, for work on the same bytes that may overlap the producer (counting
  // them, say). It must not throw. Jobs still queued when the writer is
  // destroyed without Finish() are dropped; without a second thread it runs
  // at once.
  void Post(std::function<void()> job);
  // Waits until every queued range is written, then publishes the file.
  // Throws FileError on any failure since construction. Call once.
  void Finish();
  const std::string& Path() const { return path_; }

 private:
  struct Range {
    std::uint64_t offset;
    const std::uint8_t* data;
    std::size_t n;
    std::function<void()> job;  // set: run this instead of writing
  };
  void Run();
  void WriteRange(Range r);
  void Stop() noexcept;
  void Discard() noexcept;

  std::string path_;
  std::string tempPath_;
  int fd_ = -1;
  // First failure's errno; 0 while all went well.
  int failErr_ = 0;

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Range> queue_;
  bool closing_ = false;  // no more ranges will come
  bool cancel_ = false;   // drop what is still queued
  std::thread worker_;
};

}  // namespace tav1
