// The cores a batch may keep busy, shared by its jobs and by the threads a
// job starts for itself, so that running several pictures at once never puts
// more threads to work than there are cores.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tav1::batch {

class CoreBudget {
 public:
  explicit CoreBudget(unsigned cores) : free_(cores) {}
  CoreBudget(const CoreBudget&) = delete;
  CoreBudget& operator=(const CoreBudget&) = delete;

  // Waits for one core.
  void Acquire() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  // One more core if one is free now; never waits.
  bool TryAcquire() {
    std::lock_guard<std::mutex> lock(m_);
    if (free_ == 0) return false;
    --free_;
    return true;
  }
  void Release(unsigned n = 1) {
    {
      std::lock_guard<std::mutex> lock(m_);
      free_ += n;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  unsigned free_;
};

// A core held for as long as this lives: one for each worker thread of the
// batch, for all its pictures, and a second one for a picture whenever one
// is free then (so with one job per core none is ever free, and a lone job
// gets two).
class HeldCore {
 public:
  // Waits for a core.
  explicit HeldCore(CoreBudget& budget) : budget_(&budget) { budget.Acquire(); }
  // Takes one only if one is free now; held() tells.
  HeldCore(CoreBudget& budget, std::try_to_lock_t) : budget_(budget.TryAcquire() ? &budget : nullptr) {}
  ~HeldCore() {
    if (budget_ != nullptr) budget_->Release();
  }
  HeldCore(const HeldCore&) = delete;
  HeldCore& operator=(const HeldCore&) = delete;
  bool held() const { return budget_ != nullptr; }

 private:
  CoreBudget* budget_;
};

}  // namespace tav1::batch
