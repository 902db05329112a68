#pragma once

// What a program sets for every run of its process, once, at its start.
struct RunSetup {
  // Whether the codec library's own log reaches standard error; the runs
  // report failures by their results either way.
  bool codecLog = false;
};

void SetUpRuns(const RunSetup& setup);
