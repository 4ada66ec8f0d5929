// tav1-batch: one tone correction applied to many pictures, without windows.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "codecs/live_temps.h"

namespace {

std::atomic<bool> gStop{false};

}  // namespace

int main(int argc, char** argv) {
  // The first SIGINT, SIGTERM or SIGHUP lets the running pictures finish and
  // starts no other; a second one ends the program at once, but only after
  // every temporary file of ours (in the output folders too) is removed.
  tav1::livetemps::EndOnSignals(
      1, [](int) { gStop.store(true); },
      [](int) {
        static const char kText[] = "tav1-batch: interrupted again; stopped, temporary files removed\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
      });
  // A closed pipe on stderr must not end the program before it has cleaned up.
  ::signal(SIGPIPE, SIG_IGN);

  tav1::batch::BatchEnvironment env = tav1::batch::ProcessEnvironment();
  env.stopRequested = &gStop;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tav1::batch::RunBatch(args, std::cout, std::cerr, env);
}
