// The 24-bit tone pass over rows that are not in a store: a band of a picture
// that is being decoded and encoded at the same time (tav1-batch). The same
// kernels as the whole-store passes, so the same bytes for every request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/tone/passes.h"
#include "core/tone/tables.h"

namespace tav1 {

namespace fast {
class SatuPlan;
}

class RowPass24 {
 public:
  // request.biBitFlag must be 24; SoloFlag 0..2 is the solo view, any other
  // value normal mode with the saturation slider.
  RowPass24(const ToneTables& tables, const TonePassRequest& request);
  ~RowPass24();
  RowPass24(const RowPass24&) = delete;
  RowPass24& operator=(const RowPass24&) = delete;

  // `count` rows of `width` pixels in place, row i at first + i * step. Only
  // the pixels are touched, never the bytes after them.
  void Run(std::uint8_t* first, std::ptrdiff_t step, int count, int width) const;

 private:
  ToneTables tables_;
  int solo_;  // 0..2, or -1 for normal mode
  std::unique_ptr<fast::SatuPlan> plan_;
};

}  // namespace tav1
