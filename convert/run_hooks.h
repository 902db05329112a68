#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/frm_record_walk.h"
#include "frame/picture_type.h"

// What a run did, for a caller that reports it.
struct RunReport {
  struct Output {
    std::string path;
    uint32_t frames = 0;
  };
  std::vector<Output> outputs;  // every file written, in order, with its frames
  std::string currentOutput;    // FRM to AVI: the AVI file opened or written last
  // FRM to AVI: frames whose record held fewer picture bytes than its type
  // and size need; the rest of the picture is black.
  uint32_t framesCompletedWithBlack = 0;
  // FRM to AVI: records of a type without decoding; each repeats the frame
  // before.
  uint32_t framesRepeated = 0;
  // FRM to AVI: records left out, their data short of the picture their
  // header claims at a size of its own (FrmLeftOutRule), and the first.
  uint32_t recordsLeftOut = 0;
  std::optional<FrmLeftOutRecord> firstLeftOut;
  bool stopped = false;  // stopRequested ended the run early
  // The errno of the open or write that stopped the run, when known.
  int systemError = 0;
  // The reason the AVI services' object that failed kept.
  std::string aviReason;
  // AVI to FRM: frames delivered with an earlier picture, their chunk
  // giving none, and frames completed with black, their chunk short.
  struct NotedFrames {
    uint64_t count = 0;
    int64_t first = 0;  // stream positions of the first and the last of them
    int64_t last = 0;
    void Note(int64_t position) {
      if (count++ == 0) first = position;
      last = position;
    }
  };
  NotedFrames damagedFrames;
  NotedFrames shortFrames;
  // The file and the cause behind the message the run stopped with, when
  // the run found the cause itself.
  struct Cause {
    std::string path;
    std::string text;
  };
  std::optional<Cause> cause;
  // FRM to AVI: the run stopped because the FRM file changed while read.
  bool sourceChanged = false;
  // FRM to AVI onto a stream: the frames that would need more than one
  // file, so the run refused (numbers as planned).
  uint32_t streamFrames = 0;
  uint32_t streamFiles = 0;
};

// What the command line asks of a run beyond the dialog's settings.
struct RunHooks {
  // FRM to AVI: every record decoded as this type, in place of
  // pictureSelection's.
  std::optional<PictureType> pictureType;
  // FRM to AVI: the stream's dwScale; dwRate is frameRateMilli.
  uint32_t frameRateScale = 1000;
  // Asked before every frame: true ends the run there, its files finished
  // as when the source ends (AVI files with headers and index, FRM files of
  // whole records). AVI to FRM: asked too while the chunks of a source
  // without an index are scanned, before anything is written.
  std::function<bool()> stopRequested;
  // Asked once before anything is written, with the first output file and
  // the bytes the run will write at most (all files together): false stops
  // the run without a message of its own (the callee says why).
  std::function<bool(const std::string& path, uint64_t bytes)> approveSize;
  // Threads of each of the run's pools; 0 for RunWorkerCount().
  unsigned workers = 0;
  // An existing destination is refused (EEXIST) instead of replaced: the
  // check and the creation are one step.
  bool keepExisting = false;
  // FRM to AVI: the AVI goes to standard output (destinationPath "-"),
  // front to back without a seek: the frames are counted first, so every
  // size and the index are known before the headers; a capture that needs
  // more than one file is refused, and a run that ends early ends the
  // stream short.
  bool streamed = false;
  // Filled when given.
  RunReport* report = nullptr;
};
