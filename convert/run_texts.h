#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Every text the runs, the dialog's checks and the command line's run lines
// show, in one table keyed by these enums. Each entry holds the text shown
// (Japanese, the program's language) and its English form, the source a
// message catalogue translates from.

// What stopped a run, or the failure it went on after: one of the runs'
// messages, or one of the framework's reports (a file exception, a failed
// allocation), whose texts are the framework's own.
enum class RunMessage : uint8_t {
  kFrmOpen,
  kFrmFormat,
  kFrameRate,
  kPictureType,
  kBadDestination,
  kAviOpen,
  kAviStreamCreate,
  kAviStreamFormat,
  kAviStreamWrite,
  kAviInfo,
  kNoVideoStream,
  kGetStream,
  kStreamInfo,
  kFrameDecoderOpen,
  kGetFrame,
  kFrmHeaderWrite,
  kUnsupported,
  kFrmDataWrite,
  kFrameDecoderClose,
  kFrameRange,    // the range asked for lies outside the source's frames
  kFileReport,    // the framework's report of a file exception
  kMemoryReport,  // the framework's report of a failed allocation
};

// Frames a run converted although they are not wholly their own.
enum class RunWarningKind : uint8_t {
  kCompletedWithBlack,  // FRM record with fewer bytes than its picture
  kUndecodableType,     // FRM record of a type without decoding: the frame before
  kDamagedChunk,        // AVI chunk that gave no picture: the frame before
  kShortChunk,          // AVI chunk with fewer bytes than the image
  kLeftOutRecord,       // FRM record short of the picture its header claims: no frame
};

// The other texts: the dialog's checks and completion, the status area,
// the command line's run lines and usage errors. %1, %2, ... stand for the values that
// Format puts in.
enum class RunText : uint8_t {
  kBadSource,
  kBadDestinationName,
  kBadDestinationType,
  kCompleted,
  kAnalysingFrm,
  kConvertingFrmToAvi,
  kConvertingAviToFrm,
  kTypeLabel,
  kSeparator,
  kDestinationExists,
  kInterrupted,
  kStandardOutputIsTerminal,
  kNotConverted,    // %1 why: the signal that ended its process
  kLackOfSpace,     // %1 bytes to write, %2 bytes free
  kSummary,         // %1 converted, %2 failed, %3 skipped, %4 frames, %5 bytes, %6 seconds
  kConvertedAgain,  // %1 the outputs converted again for being cut short
  kTimeLeft,        // %1 h:mm:ss
  kBatchProgress,   // %1 files done, %2 files in all
  // The command line's usage errors.
  kBadFrameRate,
  kUnknownType,
  kBadJobs,
  kMissingValue,
  kValueNotAllowed,
  kUnknownOption,
  kAmbiguousOption,
  kInfoWithoutFiles,
  kSourceAndDestination,
  kManySourcesNeedDirectory,
  kStandardOutputTakesAvi,
  kOutputsOneName,
  kOutputIsASource,
  kOutputIsOtherSource,
  kOutputsOneFile,
  kUnwritableType,
  kUnknownBayerPattern,
  kUnknownDemosaicMethod,
  kDemosaicWithoutBayer,
  kUnknownLosslessCoding,  // %1 the value
  kDemosaicWithLossless,
  kLosslessFromFrmOnly,  // %1 the source
  kOneRange,
  kBadRange,                  // %1 the value
  kBadRecordNumbers,          // %1 the value
  kRecordNumbersFromFrmOnly,  // %1 the source
  kBadFollowTime,             // %1 the value
  kFollowFrmOnly,             // %1 the source
  kStandardInputOneSource,
  kMosaicTypesOnly,  // %1 the other types, or the file and its records' types
  kRecordsOfFile,    // %1 the file, %2 the types
  kTypeCode,         // %1 a code without a name
  kAutoTypeToFrm,
  kNoClobberWithForce,
  kNeitherKindName,  // why a name is of no kind
  kSameKind,         // %1 the kind, %2 the source
  kUsageHint,        // %1 the program
  kConvertHelp,
  // The sample maker's.
  kSampleHelp,
  kBadSize,
  kBadFrameCount,
  kNoSampleOutput,
  kOneSampleOutput,
  kNotAnFrmName,
  kPictureTooLarge,  // %1 WxH
  kWriteFailed,
  // --info.
  kNoKindToRead,
  kNoWholeRecord,  // %1 the bytes
  kInfoBytes,      // %1 the bytes
  kInfoRecords,
  kInfoRecordCounts,  // %1 records, %2 whole, %3 cut short, %4 without data
  kInfoSizes,
  kInfoTypes,
  kInfoBitDepths,
  kInfoFrameNumbers,
  kInfoNoGaps,
  kInfoGaps,           // %1 numbers missing, %2 where
  kInfoBackwardSteps,  // %1 the steps
  kInfoBytesAfterLastRecord,
  kInfoListSeparator,
  kInfoUnknownType,  // %1 the code
  kInfoStreamType,   // the column heads of an AVI's streams
  kInfoCodec,
  kInfoSize,
  kInfoBits,
  kInfoRate,
  kInfoFrames,
  kInfoTime,
  kInfoIndex,
  kInfoSeconds,               // %1 the seconds
  kInfoNoConversion,          // %1 why
  kInfoStreamConverts,        // %1 the stream
  kInfoStreamDoesNotConvert,  // %1 the stream, %2 why
  kInfoPosition,              // the column heads of --records
  kInfoFrameNumber,
  kInfoPictureType,
  kInfoPictureOffset,
  kInfoWhole,
  kInfoYes,
  kInfoNo,
  kRecordsWithoutInfo,
  // Causes: what the FRM reading found, and the converter's own reasons.
  kCauseNoRecordHeader,      // %1 the file's bytes
  kCauseRecordWidth,         // %1 record, %2 byte, %3 width
  kCauseRecordHeight,        // %1 record, %2 byte, %3 height
  kCauseRecordTooLarge,      // %1 record, %2 byte, %3 WxH
  kCauseFrameTooLarge,       // %1 WxH
  kCauseFormTooLarge,        // %1 the form and WxH
  kCauseSourceChanged,
  kCauseNotRegularFile,
  kCauseDestinationIsSource,
  // AVI to FRM: every frame's chunk short of the image by the same size.
  kChunksShortOfFormat,  // %1 the source, %2 a chunk's bytes, %3 the image's
  kColourTableMissing,   // %1 the source
  // The gaps of dropped frames a conversion met: %1 the source, %2 the
  // gaps, %3 the frames missing, %4 those of the largest gap, %5 and %6
  // where the first and the last gap start.
  kGapsFilled,           // FRM to AVI, an empty chunk for each frame missing
  kGapsPacked,           // FRM to AVI, the frames one after another
  kEmptyChunksSkipped,   // AVI to FRM, no record for an empty chunk
  kEmptyChunksRepeated,  // AVI to FRM, a record for each
  // FRM to AVI: %1 the source, %2 the breaks, %3 and %4 the first and the
  // last record, %5 the most frames a gap misses.
  kNumberBreaks,
  // AVI to FRM restored from an FRM file's fields: what was left out.
  kLeftOutOfRestore,  // %1 the source, %2 bytes, %3 the record
  // --verify: %1 the output, %2 where it differs first ("frame 3"), or
  // why it cannot be compared.
  kVerifyDiffers,
  kVerifyFailed,
};

struct TextEntry {
  std::string_view shown;
  std::string_view english;
};

// The run message's text; the framework's reports have none here (their
// texts depend on the exception: see RunFailureText).
TextEntry TextOf(RunMessage message);
// The warning's line: %1 the source, %2 the frames, %3 and %4 the first
// and last position; a record left out: %3 to %8 the first one's record,
// offset, width, height, picture bytes needed and data bytes held.
TextEntry TextOf(RunWarningKind warning);
TextEntry TextOf(RunText text);

inline std::string_view Shown(RunMessage message) { return TextOf(message).shown; }
inline std::string_view Shown(RunWarningKind warning) { return TextOf(warning).shown; }
inline std::string_view Shown(RunText text) { return TextOf(text).shown; }

// Every entry of the three tables and the framework's report texts, for
// the message catalogue.
std::vector<TextEntry> AllTextEntries();

// `text` with %1, %2, ... replaced by `values` in their order.
std::string Format(std::string_view text, std::initializer_list<std::string_view> values);
std::string Format(std::string_view text, const std::vector<std::string>& values);
