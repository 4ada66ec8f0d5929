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

// Cores held for one job, given back when it ends.
class HeldCores {
 public:
  HeldCores() = default;
  // One core, waited for, and a second one when `wantTwo` and it is free.
  HeldCores(CoreBudget& budget, bool wantTwo) : budget_(&budget) {
    budget.Acquire();
    count_ = 1;
    if (wantTwo && budget.TryAcquire()) count_ = 2;
  }
  ~HeldCores() {
    if (budget_ != nullptr && count_ > 0) budget_->Release(count_);
  }
  HeldCores(const HeldCores&) = delete;
  HeldCores& operator=(const HeldCores&) = delete;
  unsigned count() const { return count_; }

 private:
  CoreBudget* budget_ = nullptr;
  unsigned count_ = 1;  // a job without a budget runs on its own thread
};

}  // namespace tav1::batch
