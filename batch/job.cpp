/*
 * Runs one batch picture. OpenAndCorrect opens it through the editor's open checks with a
 * QuietPort that keeps the last message, then runs the tone pass from MemStBmp1 into MemStBmp2.
 * SaveResult writes MemStBmp2 in the planned format. RunPictureJob tries the streaming path first
 * and falls back to the whole-picture path. Guarded wraps both: it skips an existing output and
 * turns exceptions into a failed JobResult. FaultText and SkippedText give the English lines the
 * results carry.
 */
#include "batch/job.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "batch/stream.h"
#include "codecs/bmp_codec.h"
#include "codecs/codec_error.h"
#include "codecs/file_io.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_parallel.h"
#include "core/graph/histogram.h"
#include "core/image/open_path.h"
#include "core/tone/passes.h"

namespace tav1::batch {
namespace fs = std::filesystem;

namespace {

// The open path's view of the windows: a batch has none, so only the
// messages are kept; the last one of a rejected open says why.
class QuietPort : public OpenPort {
 public:
  // Each message replaces the previous one, so only the last survives for a rejected open.
  void MessageBox(const std::string& text) override { last_ = text; }
  void Beep() override {}
  void SetStatus(const std::string&, bool) override {}
  void PumpEvents() override {}
  void SetImageCursor(bool) override {}
  void RecreateImageWindow() override {}
  void SetMainCaption(const std::string&) override {}

  const std::string& last() const { return last_; }

 private:
  std::string last_;
};

// The editor's messages break lines with CR LF; stderr wants LF.
std::string ForTerminal(std::string text) {
  // Each search resumes at the LF that moved into the erased CR's place, so a, CR, LF, b becomes
  // a, LF, b.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

}  // namespace

std::string FaultText(FileFault fault, int err) {
  switch (fault) {
    case FileFault::kNotFound: return "no such file";
    case FileFault::kNotRegular: return "not a regular file";
    case FileFault::kPermission: return "permission denied";
    case FileFault::kWriteProtected: return "permission denied (the file is write-protected)";
    case FileFault::kNameTooLong: return "file name too long";
    case FileFault::kLinkLoop: return "too many levels of symbolic links";
    case FileFault::kNoSpace: return "no space left on the disk";
    case FileFault::kExists: return "exists";
    case FileFault::kOther: break;
  }
  // kOther falls back to the system's text for err, or "failed" when err is 0.
  return err != 0 ? std::strerror(err) : "failed";
}

CorrectedPicture OpenAndCorrect(const std::string& path, const Correction& correction,
                                const ToneTables& tables) {
  CorrectedPicture out;
  QuietPort port;
  OpenedNames names;
  OpenOptions options;
  // No temporary files, so jobs need no scratch folder of their own.
  options.tempFiles = false;
  OpenNotes notes;
  switch (OpenChecks(path, out.image, names, port, options, &notes)) {
    // A missing or unreadable file is a failure, not a rejection, and is counted as failed.
    case OpenOutcome::NoFile:
      out.message = FaultText(notes.fault, notes.err);
      return out;
    case OpenOutcome::UnknownExtension:
      out.rejected = true;
      out.message = "not a BMP, JPEG or PNG file name";
      return out;
    case OpenOutcome::Rejected:
      // A rejection caused by a file problem also counts as failed; only a refusal of the content
      // is a rejection, carrying the editor's own message.
      if (notes.fileProblem) {
        out.message = FaultText(notes.fault, notes.err);
      } else {
        out.rejected = true;
        out.message = ForTerminal(port.last());
      }
      return out;
    case OpenOutcome::Accepted:
      break;
  }
  // The editor would show such a picture with its missing part grey; a batch
  // must not publish it as a corrected picture.
  if (!notes.damage.empty()) {
    out.message = "damaged JPEG data (" + notes.damage + "); nothing written";
    return out;
  }
  // As after every open: geometry, then the result store as a copy of the source.
  out.image.GeometryStep();
  // Automatic levels read this picture's own histogram, as the editor's
  // command reads the one counted at its open.
  ToneTables own;
  // By default the shared tables are used; with automatic levels, tables local to this call
  // replace them.
  const ToneTables* used = &tables;
  if (correction.autoLevels) {
    ChannelCounts counts;
    // The histogram is counted on the source store, choosing the counter by depth: 8-bit uses
    // CountColor08, any other depth CountColor24. A false result ends the job as failed.
    const bool whole = out.image.biBitFlag == 8 ? CountColor08(out.image.MemStBmp1, out.image.geo, counts)
                                                : CountColor24(out.image.MemStBmp1, out.image.geo, counts);
    if (!whole) {
      out.message = "the histogram could not be counted on this picture";
      return out;
    }
    own = correction.ForPicture(counts).Tables();
    used = &own;
  }
  TonePassRequest request;
  request.biBitFlag = out.image.biBitFlag;
  request.GrayPaletteFlag = out.image.GrayPaletteFlag;
  request.SoloFlag = correction.solo;
  request.SliderPosition = correction.saturation;
  request.ByKido = correction.kidoRdc;
  request.BySatu = correction.satuRdc;
  // Reads the source store and writes the corrected result into MemStBmp2, the store SaveResult
  // writes.
  const PassResult pass =
      ApplyTonePass(out.image.MemStBmp1, out.image.MemStBmp2, out.image.geo, *used, request);
  if (pass.status != PassStatus::Done) {
    out.message = "the tone pass could not run on this picture";
    return out;
  }
  out.ok = true;
  return out;
}

void SaveResult(const WorkingImage& image, PictureFormat format, const OutputSettings& settings,
                const std::string& path, WriteFor purpose, unsigned threads) {
  switch (format) {
    case PictureFormat::kBmp:
      WriteBmp(path, image.MemStBmp2, purpose);
      return;
    case PictureFormat::kJpeg: {
      const std::vector<std::uint8_t> jpeg =
          EncodeJpeg(image.MemStBmp2, settings.quality, settings.progressive, image.metadata);
      WriteFileAtomic(path, jpeg.data(), jpeg.size(), purpose);
      return;
    }
    case PictureFormat::kPng:
      WritePngParallel(path, image.MemStBmp2, {}, static_cast<int>(threads), image.metadata, purpose);
      return;
    case PictureFormat::kUnknown:
      break;
  }
  // kUnknown, or any value the switch does not name, ends in this throw.
  throw CodecError("no writer for this output format");
}

std::string SkippedText(const std::string& output) {
  return "skipped: \"" + output + "\" exists; give --overwrite to replace it";
}

namespace {

JobResult WholePicture(const PlannedPicture& picture, const Correction& correction, const ToneTables& tables,
                       const OutputSettings& settings, unsigned threads) {
  const CorrectedPicture done = OpenAndCorrect(picture.input, correction, tables);
  if (!done.ok) {
    return {done.rejected ? JobOutcome::kRejected : JobOutcome::kFailed, done.message};
  }
  try {
    // Writing starts only after open and pass succeeded, so a failed picture leaves no output
    // file.
    SaveResult(done.image, picture.outFormat, settings, picture.output,
               settings.overwrite ? WriteFor::kUserFile : WriteFor::kNewUserFile, threads);
  } catch (const FileError& e) {
    // Also when it appeared while the picture was being made.
    if (e.fault == FileFault::kExists && !settings.overwrite) return {JobOutcome::kSkipped, SkippedText(picture.output)};
    return {JobOutcome::kFailed, "cannot write " + picture.output + ": " + FaultText(e.fault, e.err)};
  } catch (const CodecError& e) {
    return {JobOutcome::kFailed, "cannot write " + picture.output + ": " + e.what()};
  }
  return {JobOutcome::kWritten, ""};
}

template <class Body>
JobResult Guarded(const PlannedPicture& picture, const OutputSettings& settings, Body&& body) {
  try {
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link at the output counts as
    // existing, and the picture is skipped before it is opened.
    if (!settings.overwrite && fs::exists(fs::symlink_status(picture.output, ec))) {
      return {JobOutcome::kSkipped, SkippedText(picture.output)};
    }
    return body();
  } catch (const std::bad_alloc&) {
    return {JobOutcome::kFailed, "out of memory"};
  } catch (const std::exception& e) {
    return {JobOutcome::kFailed, e.what()};
  }
}

}  // namespace

JobResult RunWholePictureJob(const PlannedPicture& picture, const Correction& correction,
                             const ToneTables& tables, const OutputSettings& settings, unsigned threads) {
  return Guarded(picture, settings, [&] { return WholePicture(picture, correction, tables, settings, threads); });
}

JobResult RunPictureJob(const PlannedPicture& picture, const Correction& correction,
                        const ToneTables& tables, const OutputSettings& settings, unsigned threads) {
  return Guarded(picture, settings, [&] {
    // A threads value of 0 becomes 2 for the stream. An empty result means the stream did not
    // handle the picture, and the whole-picture path then runs with the original threads value.
    const std::optional<JobResult> streamed =
        StreamPictureJob(picture, correction, tables, settings,
                         settings.overwrite ? WriteFor::kUserFile : WriteFor::kNewUserFile,
                         threads > 0 ? threads : 2);
    if (streamed) return *streamed;
    return WholePicture(picture, correction, tables, settings, threads);
  });
}

}  // namespace tav1::batch
