#pragma once

// SIGINT and SIGTERM ask the conversions to stop after the frame in hand.
// With `restart` system calls go on after the signal; without it a blocking
// call returns EINTR, so that a waiting caller can see the request.
void CatchInterruptions(bool restart);

// The signal that asked to stop, 0 while none has.
int InterruptingSignal();

// The exit status of a program stopped by `signal`: 128 + its number.
inline int InterruptedExitStatus(int signal) { return 128 + signal; }
