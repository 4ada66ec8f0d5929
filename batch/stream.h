// One picture of a batch as a stream of row bands: decoding, the tone pass
// and encoding overlap, on two threads when the job holds two cores, with a
// few bands in memory instead of two picture-sized stores. The output's bytes
// are those of the whole-picture path (OpenAndCorrect, then SaveResult).
#pragma once

#include <optional>

#include "batch/correction.h"
#include "batch/job.h"
#include "batch/naming.h"
#include "core/tone/tables.h"

namespace tav1::batch {

// Whether a picture may be streamed, decided before it is opened: formats
// the stream reads and writes, and no option that needs the whole picture
// first (automatic levels read the picture's histogram before the pass).
// What only the file tells (an 8-bit picture, an interlaced PNG, a camera
// orientation other than 1) is found by StreamPictureJob.
bool MayStream(const PlannedPicture& picture, const Correction& correction);

// The job as a stream, writing through the same hidden file and the same
// publishing rules as SaveResult for `purpose`, a JPEG or PNG output with the
// input's metadata as the whole-picture path writes it. Returns no result
// when the picture must take the whole-picture path instead: it is not one
// the stream takes (an 8-bit or interlaced picture, a photograph stored
// turned or mirrored, a size the open checks refuse), or anything failed on
// the way (a damaged file, a write error), so that the whole-picture path
// meets it again and reports it in its own words. Nothing is published then.
// A JPEG whose data turns out damaged is reported as the whole-picture path
// reports it, and nothing is written.
std::optional<JobResult> StreamPictureJob(const PlannedPicture& picture, const Correction& correction,
                                          const ToneTables& tables, const OutputSettings& settings,
                                          WriteFor purpose, unsigned threads);

}  // namespace tav1::batch
