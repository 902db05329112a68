#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/avi_split_plan.h"
#include "convert/frame_rate.h"
#include "convert/lossless_form.h"
#include "platform/avi/avi_file_services.h"
#include "frame/bayer_picture.h"
#include "frame/frm_picture_selection.h"
#include "frame/picture_type.h"

// What becomes of a destination that exists already.
enum class ExistingDestination {
  kReplace,
  kRefuse,  // refused (EEXIST): the check and the creation are one step
};

// One conversion of an FRM file into one AVI file, or several numbered ones
// when the frames do not fit into one AVI 1.0 file.
// A source "-" (standard input), a FIFO, or a followed file is read as its
// records arrive, without a count in advance (see ConvertFrmStreamToAvi).
struct FrmToAviJob {
  std::string source;
  // The source is a regular file another program is still writing: it is
  // read on as it grows until no byte has arrived for this long.
  std::optional<std::chrono::milliseconds> follow;
  // A source "-", a FIFO or a socket is read as its records arrive;
  // without this (the dialog) such a source is refused as no regular file.
  bool readsArrivingRecords = false;
  std::string destination;
  // The AVI goes to standard output (destination "-"), front to back
  // without a seek: the frames are counted first, so every size and the
  // index are known before the headers; a capture that needs more than one
  // file is refused, and a run that ends early ends the stream short.
  bool toStandardOutput = false;
  // Every record decoded as this type; none: each record as its own type.
  std::optional<PictureType> pictureType;
  // RAW records demosaiced as this mosaic; the other types decoded as ever.
  std::optional<Demosaicing> mosaic;
  // Each record's pixels in their lossless form (lossless_form.h) in place
  // of a 24-bit bitmap; no flip, no demosaicing. A new file starts where
  // the form changes. FFV1 cannot go to standard output.
  std::optional<LosslessCoding> lossless;
  FrameRate frameRate;
  // Only the frames of this range; none: every frame.
  std::optional<FrameRange> range;
  bool flipVertical = true;
  // Frame numbers that skip ahead (FrmNumberStep) get an empty chunk, a
  // dropped frame showing the one before, for every number skipped, so the
  // frames keep the capture's timing; otherwise the frames follow one
  // another whatever their numbers.
  bool fillGaps = false;
  ExistingDestination existing = ExistingDestination::kReplace;
  uint64_t fileByteLimit = kAviFileByteLimit;  // of one AVI 1.0 output file
  // One OpenDML file however many frames, of RIFF parts of at most
  // riffPartBytes each, in place of AVI 1.0 files split at fileByteLimit.
  bool openDml = false;
  uint64_t riffPartBytes = kAviRiffPartBytes;
  unsigned workers = 0;                        // threads of each pool; 0: RunWorkerCount()
};

// One conversion of the video stream of an AVI file into an FRM file.
struct AviToFrmJob {
  std::string source;
  std::string destination;
  // The type every record is written in; none is refused with the run's
  // picture type message.
  std::optional<PictureType> pictureType;
  // RAW records written as a mosaic of this pattern, each sample its
  // filter's colour shifted up to the type's range, in place of grey.
  std::optional<BayerPattern> mosaic;
  // Where the AVI file carries the fields of the FRM file it was made from
  // (frm_fields_chunk.h), that file's records restored byte for byte from
  // them and its frames, whatever the type, flip and samples asked for;
  // not with a range.
  bool restoreFields = false;
  // The stream's own samples copied where they are those of the type
  // (CopiesNativeSamples) rather than coded from 24-bit pictures; not with
  // a mosaic.
  bool nativeSamples = false;
  // Only the stream positions of this range, counted from the stream's
  // start; the records keep the stream's own numbers. Frame numbers are
  // refused: the stream has none but its positions.
  std::optional<FrameRange> range;
  bool flipVertical = true;
  // A position whose chunk is empty (a dropped frame) gets no record, so
  // the numbers of the records, the stream positions, skip it; otherwise
  // its record repeats the frame before.
  bool skipEmptyChunks = false;
  // Each record on disk (fsync) before the frame after it is fetched; else
  // the records go to the system as they are written and to disk once, at
  // the end of the run.
  bool syncEveryRecord = true;
  ExistingDestination existing = ExistingDestination::kReplace;
  unsigned workers = 0;
};
