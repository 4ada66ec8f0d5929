/*
 * Applies the 24-bit tone tables to rows in place. The constructor picks the mode once and builds
 * a saturation plan only for normal mode. Run then sends each row to the kernel for that mode:
 * solo view, table-only map or saturation.
 */
#include "core/tone/row_pass.h"

#include "core/tone/fast_map.h"
#include "core/tone/fast_satu.h"
#include "core/tone/satu.h"

namespace tav1 {

RowPass24::RowPass24(const ToneTables& tables, const TonePassRequest& request)
    : tables_(tables), solo_(request.SoloFlag <= 2 ? request.SoloFlag : -1) {
  if (solo_ < 0) {
    // The pass holds S as a 32-bit float; the plan takes its exact widening.
    const float S = SatuFactor24(request.SliderPosition);
    plan_ = std::make_unique<fast::SatuPlan>(S, request.ByKido, request.BySatu);
  }
}

RowPass24::~RowPass24() = default;

void RowPass24::Run(std::uint8_t* first, std::ptrdiff_t step, int count, int width) const {
  for (int i = 0; i < count; ++i) {
    std::uint8_t* row = first + i * step;
    if (solo_ >= 0) {
      // The last argument mirrors the channel: 0 gives 2, 1 gives 1, 2 gives 0.
      fast::SoloRow24(row, row, width, tables_.ForChannel(solo_), 2 - solo_);
    } else if (plan_->kind() == fast::SatuPlan::Kind::TableOnly) {
      fast::MapRow24(row, row, width, tables_);
    } else {
      fast::SatuRow(reinterpret_cast<const TTriple*>(row), reinterpret_cast<TTriple*>(row), width, tables_, *plan_);
    }
  }
}

}  // namespace tav1
