#include "tools/torvex-convert/interruption.h"

#include <atomic>
#include <csignal>

namespace {

// Atomic rather than volatile sig_atomic_t: the signal may be handled on
// any of the run's threads while the caller's thread reads it.
std::atomic<int> interruptingSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void NoteSignal(int signal) { interruptingSignal.store(signal, std::memory_order_relaxed); }

}  // namespace

void CatchInterruptions(bool restart) {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int InterruptingSignal() { return interruptingSignal.load(std::memory_order_relaxed); }
