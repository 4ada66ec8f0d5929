// One picture of a batch: open it as the editor opens it, apply the
// correction as the editor's apply does, and write it as the editor saves it.
// A job touches only its own working image and its own output, so jobs can
// run side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/correction.h"
#include "batch/naming.h"
#include "codecs/file_io.h"
#include "core/image/working_image.h"
#include "core/tone/tables.h"

namespace tav1::batch {

struct OutputSettings {
  int quality = 100;
  bool progressive = false;
  bool overwrite = false;
};

// The picture as the editor holds it after opening and applying.
struct CorrectedPicture {
  bool ok = false;
  bool rejected = false;  // refused by the open checks (message is the editor's text)
  std::string message;    // why not ok
  WorkingImage image;     // MemStBmp2 holds the result when ok
};

// Opens as the editor does (a camera picture turned upright, its metadata in
// image.metadata), but JPEG and PNG are decoded straight into the source
// store (no temporary file), then applies the correction: with automatic
// levels, through tables made from this picture's histogram instead of
// `tables`. A file that
// is missing or unreadable, or a JPEG whose data is damaged (which the
// editor shows as far as it decodes), is not ok and not rejected either: it
// failed, with an English message.
CorrectedPicture OpenAndCorrect(const std::string& path, const Correction& correction,
                                const ToneTables& tables);

// Writes the result store to path in the format as the editor's save does:
// BMP of the same depth, PNG at zlib level 9 (8-bit stays indexed), JPEG at
// the given quality (8-bit expanded through its palette); JPEG and PNG carry
// image.metadata as the writers store it (orientation 1, the saved size),
// BMP none. `purpose` as for
// AtomicFileWriter (kNewUserFile never replaces). Throws CodecError, and
// FileError for what concerns the file.
// `threads` bounds the PNG writer's threads (0: one per core, at most two).
void SaveResult(const WorkingImage& image, PictureFormat format, const OutputSettings& settings,
                const std::string& path, WriteFor purpose, unsigned threads = 0);

// English for a file problem: "no such file", "not a regular file",
// "permission denied", "file name too long"...
std::string FaultText(FileFault fault, int err);

enum class JobOutcome { kWritten, kRejected, kSkipped, kFailed };

struct JobResult {
  JobOutcome outcome = JobOutcome::kFailed;
  std::string message;  // one line for stderr, without the input's name
};

// The message of a picture left alone because its output exists.
std::string SkippedText(const std::string& output);

// The whole job, on at most `threads` threads (0: as many as the steps take).
// A picture that may be streamed is (see stream.h); any other, and one the
// stream gives back, takes the whole-picture path. Write errors name the
// output file.
JobResult RunPictureJob(const PlannedPicture& picture, const Correction& correction,
                        const ToneTables& tables, const OutputSettings& settings, unsigned threads = 0);

// The whole-picture path alone: OpenAndCorrect, then SaveResult.
JobResult RunWholePictureJob(const PlannedPicture& picture, const Correction& correction,
                             const ToneTables& tables, const OutputSettings& settings, unsigned threads = 0);

}  // namespace tav1::batch
