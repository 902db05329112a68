#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "convert/frm_read_ahead.h"
#include "convert/run_jobs.h"
#include "convert/run_observer.h"
#include "convert/run_result.h"
#include "platform/avi/avi_file_services.h"

// An output file as the run opened it. One the run created is removed when
// it goes without a frame written into it unless kept: a part that a
// failure or an exception ends before its first frame leaves nothing.
class CreatedOutput {
 public:
  CreatedOutput(std::string path, bool created, const uint32_t& framesWritten)
      : path_(std::move(path)),
        created_(created),
        framesWritten_(framesWritten),
        framesBefore_(framesWritten) {}
  ~CreatedOutput() {
    if (created_ && !kept_ && framesWritten_ == framesBefore_) ::unlink(path_.c_str());
  }
  CreatedOutput(const CreatedOutput&) = delete;
  CreatedOutput& operator=(const CreatedOutput&) = delete;
  // The part ended as planned, or as the run goes on: the file stays.
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool created_;
  const uint32_t& framesWritten_;
  uint32_t framesBefore_;
  bool kept_ = false;
};

// Opens `path` of `job` for the AVI services: standard output (`uncounted`
// when the frames are not known in advance), a new file, or else an
// existing one cut to length 0 (refused, EEXIST, when the job refuses
// existing files); `created` says which. Null, with why in `failure`, when
// it fails.
PAVIFILE OpenAviOutput(const FrmToAviJob& job, const std::string& path, bool uncounted,
                       bool& created, AviFailure& failure);

// Notes and tells the warning for a frame whose picture the record
// (`record`, from 0) cannot fill, if any.
void WarnOfIncompleteFrame(const FrmPictureTaken& taken, int64_t record, RunResult& result,
                           RunObserver& observer);
// Notes and tells the records left out: the first of them and how many.
void WarnOfLeftOutRecords(const FrmLeftOutRecord& first, uint64_t count, RunResult& result,
                          RunObserver& observer);
