#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/run_failure.h"
#include "convert/run_observer.h"
#include "convert/run_texts.h"
#include "frame/frm_record_walk.h"

// The warnings of one kind: how many, and the first and last position.
struct RunWarningCount {
  uint64_t count = 0;
  int64_t first = 0;
  int64_t last = 0;
};

// The gaps of dropped frames a run met: FRM to AVI, the frame numbers
// skipped between consecutive frames (FrmNumberStep); AVI to FRM, runs of
// empty chunks.
struct RunGaps {
  uint64_t count = 0;
  uint64_t missing = 0;  // frames missing in all the gaps
  uint64_t largest = 0;  // frames missing in the largest gap
  // FRM to AVI: the first frame number missing in the first and in the last
  // gap; AVI to FRM: the position of the first empty chunk of each.
  int64_t first = 0;
  int64_t last = 0;
  // The output keeps them: FRM to AVI, an empty chunk for every frame
  // missing; AVI to FRM, no record for an empty chunk, so the records'
  // numbers skip it.
  bool kept = false;

  void Note(int64_t start, uint64_t frames) {
    if (count++ == 0) first = start;
    last = start;
    missing += frames;
    largest = std::max(largest, frames);
  }
};

// What a run did.
struct RunResult {
  struct Output {
    std::string path;
    uint64_t frames = 0;       // AVI: every chunk of the stream, the empty ones too
    uint64_t emptyFrames = 0;  // AVI: of them the empty chunks
  };
  std::vector<Output> outputs;  // every file written, in order, with its frames
  RunWarningCount warnings[5];  // by RunWarningKind
  RunGaps gaps;
  // FRM to AVI: frames whose number goes back or skips past the bound of a
  // gap: how many, and the first and last record.
  RunWarningCount numberBreaks;
  // FRM to AVI: the first record left out, when any is.
  std::optional<FrmLeftOutRecord> firstLeftOut;
  // AVI to FRM: every frame's chunk held the same number of bytes, fewer
  // than the image (a writer that sized them for another format): that
  // size and the image's.
  struct ChunkSizes {
    uint64_t held = 0;
    uint64_t needed = 0;
  };
  std::optional<ChunkSizes> chunksShortOfFormat;
  // AVI to FRM: the records were restored from the fields of the FRM file
  // the AVI file was made from, and what of that file was left out at its
  // end (a record cut short, or bytes fewer than a header) when it was
  // made: from record `record` (0-based) on, `bytes` bytes.
  bool restored = false;
  struct LeftOutBytes {
    uint32_t record = 0;
    uint64_t bytes = 0;
  };
  std::optional<LeftOutBytes> leftOutOfRestore;
  // AVI to FRM: an 8-bit bitmap without its colour table, read as grey.
  bool colourTableMissing = false;
  bool stopped = false;  // the observer asked the run to stop
  bool refused = false;  // an approval was refused: the run stopped without a failure
  // Every failure, in order; the last one stopped the run unless it is one
  // the run goes on after.
  std::vector<RunFailure> failures;

  bool Finished() const { return failures.empty() && !refused; }
  const RunWarningCount& Warnings(RunWarningKind kind) const {
    return warnings[static_cast<std::size_t>(kind)];
  }
  void Note(const RunWarning& warning) {
    RunWarningCount& count = warnings[static_cast<std::size_t>(warning.kind)];
    if (count.count++ == 0) count.first = warning.position;
    count.last = warning.position;
  }
};

// The warning kinds in the order they are reported.
inline constexpr RunWarningKind kRunWarningOrder[] = {
    RunWarningKind::kCompletedWithBlack, RunWarningKind::kDamagedChunk, RunWarningKind::kShortChunk,
    RunWarningKind::kLeftOutRecord, RunWarningKind::kUndecodableType};

// `text`, the warning text of `kind` in some language, with the source's
// name and the result's figures put in.
inline std::string WarningText(std::string_view text, std::string_view source,
                               const RunResult& result, RunWarningKind kind) {
  const RunWarningCount& count = result.Warnings(kind);
  if (kind == RunWarningKind::kLeftOutRecord && result.firstLeftOut) {
    const FrmLeftOutRecord& first = *result.firstLeftOut;
    return Format(text, {source, std::to_string(count.count), std::to_string(first.record),
                         std::to_string(first.offset), std::to_string(first.width),
                         std::to_string(first.height), std::to_string(first.needed),
                         std::to_string(first.held)});
  }
  return Format(text, {source, std::to_string(count.count), std::to_string(count.first),
                       std::to_string(count.last)});
}
