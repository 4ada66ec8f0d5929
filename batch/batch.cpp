/*
 * Runs the whole tav1-batch command. ProcessEnvironment gathers what the process offers. RunBatch
 * parses the arguments and answers help and version, then loads the one correction and builds its
 * tables. After that it either prints or exports those tables, or plans every picture's output and
 * runs the jobs. The jobs share three things: an atomic index into the plan, a CoreBudget that
 * bounds the threads, and a Progress that counts each outcome. The exit status follows from that
 * count.
 */
#include "batch/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#include "batch/budget.h"
#include "batch/correction.h"
#include "batch/job.h"
#include "batch/naming.h"
#include "batch/options.h"
#include "batch/progress.h"
#include "codecs/file_io.h"
#include "codecs/private_folder.h"
#include "core/state/settings.h"

namespace tav1::batch {
namespace fs = std::filesystem;

BatchEnvironment ProcessEnvironment() {
  BatchEnvironment env;
  env.iniPlace = IniPlaceFromEnvironment();
  // The first of $XDG_RUNTIME_DIR, $TMPDIR and /tmp that is a folder.
  const std::vector<std::string> bases = TempBases();
  // When no base is a folder, the last one is kept, so tempRoot still holds a path.
  env.tempRoot = bases.back();
  for (const std::string& b : bases) {
    std::error_code ec;
    if (fs::is_directory(b, ec)) {
      env.tempRoot = b;
      break;
    }
  }
  env.stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  // hardware_concurrency may report 0 when the count is unknown; the max keeps at least one core.
  env.cores = std::max(1u, std::thread::hardware_concurrency());
  return env;
}

namespace {

int Usage(std::ostream& err, const std::string& message) {
  err << "tav1-batch: " << message << '\n';
  return kExitUsage;
}

int ExportClut(const std::string& path, const Correction& correction, const ToneTables& tables,
               bool overwrite, std::ostream& err) {
  // The note is printed for any saturation other than 10, or any solo value of 2 or below. The
  // strip is written either way.
  if (correction.saturation != 10 || correction.solo <= 2) {
    err << "tav1-batch: note: the strip holds the tone tables only; saturation and solo mode "
           "are not part of it\n";
  }
  WorkingImage strip;
  strip.MemStBmp2 = ClutStripBmp(tables);
  // Both stores hold the same strip; SaveResult writes from MemStBmp2.
  strip.MemStBmp1 = strip.MemStBmp2;
  strip.biBitFlag = 24;
  strip.ImageWidth = 256;
  strip.ImageHeight = 1;
  strip.geo = Geometry::From(256, 1);
  try {
    // Without --overwrite the purpose is kNewUserFile, which never replaces, so an existing file
    // ends in the kExists message below.
    SaveResult(strip, PictureFormat::kPng, OutputSettings{}, path,
               overwrite ? WriteFor::kUserFile : WriteFor::kNewUserFile);
  } catch (const FileError& e) {
    if (e.fault == FileFault::kExists && !overwrite) {
      err << "tav1-batch: " << path << ": exists; give --overwrite to replace it\n";
    } else {
      err << "tav1-batch: cannot write " << path << ": " << FaultText(e.fault, e.err) << '\n';
    }
    return kExitSomeNotWritten;
  } catch (const std::exception& e) {
    err << "tav1-batch: cannot write " << path << ": " << e.what() << '\n';
    return kExitSomeNotWritten;
  }
  return kExitAllWritten;
}

}  // namespace

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const BatchEnvironment& env) {
  const ParseOutcome parsed = ParseBatchArgs(args);
  if (!parsed.ok) return Usage(err, parsed.error);
  const BatchOptions& o = parsed.options;
  if (o.help) {
    out << UsageText();
    return kExitAllWritten;
  }
  if (o.version) {
    out << VersionText();
    return kExitAllWritten;
  }

  // This run's own temporary folder; made first, as it also clears away
  // those of runs that were killed. Nothing needs it yet, so a run goes on
  // without one.
  std::unique_ptr<PrivateTempFolder> temp;
  // A FileError here only prints a note and the run continues. The folder object is held in temp
  // until RunBatch returns.
  try {
    temp = std::make_unique<PrivateTempFolder>("tav1-batch", std::vector<std::string>{env.tempRoot});
  } catch (const FileError& e) {
    err << "tav1-batch: note: no temporary folder in " << env.tempRoot << ": " << FaultText(e.fault, e.err) << '\n';
  }

  const CorrectionOutcome loaded = LoadCorrection(o, env.iniPlace);
  if (!loaded.ok) return Usage(err, loaded.error);
  const Correction& correction = loaded.correction;
  // Built once; every job reads the same tables and none writes them (with
  // automatic levels each picture makes its own).
  const ToneTables tables = correction.Tables();

  // These requests end the run before any picture is planned. When both are given, the tables are
  // printed first and the export's status becomes the exit status.
  if (o.printTables || !o.exportClut.empty()) {
    if (o.printTables) out << FormatTables(tables) << std::flush;
    if (!o.exportClut.empty()) return ExportClut(o.exportClut, correction, tables, o.overwrite, err);
    return kExitAllWritten;
  }

  const Plan plan = PlanOutputs(o);
  if (!plan.ok) return Usage(err, plan.usageError);
  if (!o.outDir.empty()) {
    std::error_code ec;
    fs::create_directories(o.outDir, ec);
    // The second check refuses a path that exists but is not a folder.
    if (ec || !fs::is_directory(o.outDir)) {
      return Usage(err, "cannot make the output folder \"" + o.outDir + "\"");
    }
  }

  // Hidden files that a killed run left beside its outputs.
  std::set<std::string> outputFolders;
  for (const PlannedPicture& pic : plan.pictures) {
    if (pic.output.empty()) continue;
    const fs::path folder = fs::path(pic.output).parent_path();
    // An output named without a folder has an empty parent, which stands for the working folder
    // "."; the set visits each folder once.
    outputFolders.insert(folder.empty() ? std::string(".") : folder.string());
  }
  for (const std::string& folder : outputFolders) RemoveStaleTempFiles(folder);

  OutputSettings settings;
  settings.quality = o.quality;
  settings.progressive = o.progressive;
  settings.overwrite = o.overwrite;

  const int total = static_cast<int>(plan.pictures.size());
  const unsigned wanted = o.jobs > 0 ? static_cast<unsigned>(o.jobs) : env.cores;
  // Never more workers than pictures, and at least one. For example, 3 pictures on 8 cores with no
  // -j give 3 workers. An empty plan still gives 1 worker, whose loop ends at once.
  const unsigned count = std::max(1u, std::min(wanted, static_cast<unsigned>(total)));
  // Jobs and the threads of a job share the cores: each worker holds one;
  // more workers than cores (-j above the core count) hold one each too.
  CoreBudget budget(std::max(count, env.cores));
  Progress progress(err, total, env.stderrIsTerminal);
  std::atomic<int> next{0};
  auto stopped = [&env] { return env.stopRequested != nullptr && env.stopRequested->load(); };
  auto worker = [&]() {
    const HeldCore own(budget);
    // fetch_add hands each index to one worker only. The stop flag is read before each picture, so
    // after a stop the remaining indexes are never processed.
    for (int i = next.fetch_add(1); i < total && !stopped(); i = next.fetch_add(1)) {
      const PlannedPicture& pic = plan.pictures[static_cast<std::size_t>(i)];
      JobResult r;
      // Problems found while planning are reported without opening the file: an unsupported name
      // counts as rejected, and an output clash counts as failed.
      if (pic.problem == PlannedPicture::Problem::kUnsupportedInput) {
        r = {JobOutcome::kRejected, pic.problemText};
      } else if (pic.problem != PlannedPicture::Problem::kNone) {
        r = {JobOutcome::kFailed, pic.problemText};
      } else {
        // Every job can put a second core to work (the stream, the PNG
        // writer, the passes); it gets one only when one is free.
        const HeldCore extra(budget, std::try_to_lock);
        // The extra core is released when this picture's job returns, so each later picture
        // competes for it again.
        r = RunPictureJob(pic, correction, tables, settings, extra.held() ? 2 : 1);
      }
      if (!r.message.empty()) progress.Message(pic.input + ": " + r.message);
      switch (r.outcome) {
        // Count is given the Tally member to increment.
        case JobOutcome::kWritten: progress.Count(&Tally::processed); break;
        case JobOutcome::kRejected: progress.Count(&Tally::rejected); break;
        case JobOutcome::kSkipped: progress.Count(&Tally::skipped); break;
        case JobOutcome::kFailed: progress.Count(&Tally::failed); break;
      }
    }
  };

  if (count == 1) {
    // A single worker runs on the calling thread instead of a spawned one.
    worker();
  } else {
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
  }
  // Pictures skipped because of a stop are those missing from the tally; 10 planned and 7 counted
  // leave 3 not started.
  const int notStarted = total - progress.tally().Done();
  if (notStarted > 0) {
    progress.Message("tav1-batch: interrupted; " + std::to_string(notStarted) +
                     (notStarted == 1 ? " picture was" : " pictures were") + " not started");
  }
  progress.Finish();
  // Status 0 needs every picture started and the tally reporting all written; anything else gives
  // 1.
  return (notStarted == 0 && progress.tally().AllWritten()) ? kExitAllWritten : kExitSomeNotWritten;
}

}  // namespace tav1::batch
