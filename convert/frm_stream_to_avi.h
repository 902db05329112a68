#pragma once

#include "convert/run_jobs.h"
#include "convert/run_observer.h"
#include "convert/run_result.h"

// Whether the job's source is read as its records arrive: "-" (standard
// input), a FIFO or a socket, or a file the job follows. Devices are not:
// one such as /dev/zero would never end.
bool IsStreamedFrmSource(const FrmToAviJob& job);

// Converts the records of such a source as they arrive, without counting
// them first. The first picture's size sizes the first file; a picture of
// another size, or a file that holds as many frames as one may, starts the
// next file, and every file is numbered (NAME-0.avi, ...) as the count is
// not known; each file's sizes and index are written when it ends. Onto
// standard output the AVI has no sizes, counts or index (see
// OF_UNCOUNTED), and a second size is refused. The data ends at the end of
// the pipe or file, for a followed file once no byte has arrived for the
// job's time, or at a stop request; a followed file that becomes shorter
// fails the run. The observer hears a total of -1, and the frames as they
// are written.
RunResult ConvertFrmStreamToAvi(const FrmToAviJob& job, RunObserver& observer);
