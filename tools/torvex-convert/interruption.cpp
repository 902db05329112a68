#include "tools/torvex-convert/interruption.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t interruptingSignal = 0;

void NoteSignal(int signal) { interruptingSignal = signal; }

}  // namespace

void CatchInterruptions(bool restart) {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int InterruptingSignal() { return interruptingSignal; }
