#pragma once

// Reads back what a conversion wrote and compares it with its source.
// From FRM to a lossless AVI: the FRM records restored from the AVI files,
// one after another, against the source's bytes. From FRM to a 24-bit
// AVI: every frame read back against the frame a second decoding of the
// source gives. From AVI to FRM: every record read back against the one a
// second conversion of the source gives.

#include <cstdint>
#include <optional>
#include <string>

#include "convert/run_jobs.h"
#include "convert/run_result.h"

struct Verification {
  // The first difference: the output file and, from FRM to AVI, the frame
  // (stream position) in it, or from AVI to FRM the record (0-based) and
  // its frame number; none when all is the same.
  struct Difference {
    std::string output;
    std::string where;  // "frame 3", "record 3 (frame number 17)"
  };
  std::optional<Difference> difference;
  // Why the outputs could not be compared; the comparison did not end.
  std::string failure;

  bool Verified() const { return !difference && failure.empty(); }
};

// `written`: the result of the finished run of `job`.
Verification VerifyFrmToAvi(const FrmToAviJob& job, const RunResult& written);
Verification VerifyAviToFrm(const AviToFrmJob& job, const RunResult& written);
