/*
 * Takes one conversion from its plan to an exit status. RunConversion first settles whether
 * finished outputs can be kept and whether existing ones may be replaced, then hands the job to
 * the converter for the source's kind, with a ConsoleObserver to show progress, approve outputs
 * and print failures. The RunResult that comes back fills the caller's ConversionReport and is
 * printed as text or JSON, followed by warnings and gaps and, on request, by Verify. Result lines
 * go to standard output unless the converted file itself goes there.
 */
#include "tools/torvex-convert/run_conversion.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

#include "convert/avi_info.h"
#include "convert/avi_output_names.h"
#include "convert/avi_to_frm.h"
#include "convert/frm_info.h"
#include "convert/frm_to_avi.h"
#include "convert/frm_to_avi_frame_count.h"
#include "convert/output_verification.h"
#include "convert/run_texts.h"
#include "frame/frm_number_steps.h"
#include "tools/torvex-convert/error_line.h"
#include "tools/torvex-convert/free_space.h"
#include "tools/torvex-convert/interruption.h"
#include "tools/torvex-convert/json_text.h"
#include "tools/torvex-convert/progress_display.h"
#include "tools/torvex-convert/shown_name.h"
#include "tools/torvex-convert/user_language.h"

namespace {

// symlink_status does not follow links, so a link whose target is gone still counts as existing.
// So does a path whose status cannot be read: only a definite "not found" leaves the name free.
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

uint64_t FileBytes(const std::string& path) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  // On an error file_size returns the largest uintmax_t, which would spoil the sum of bytes in the
  // report; 0 adds nothing.
  return error ? 0 : bytes;
}

void Line(std::string_view text) { ErrorLine(kConvertProgram, text); }

// The failure's message in the user's language, the framework's reports
// included.
std::string MessageOf(const RunFailure& failure) {
  return RunFailureText(failure, [](TextEntry text) { return Localized(text); });
}

// Its cause in the user's language, where the cause is one of the table's.
std::string CauseOf(const RunFailure& failure) {
  return RunFailureCause(failure, [](TextEntry text) { return Localized(text); });
}

// The run on the console: progress on a terminal, each failure on one line
// with the file and the cause, refusals of what would replace a file or not
// fit.
class ConsoleObserver : public RunObserver {
 public:
  // Holds references to the conversion and the console settings, so both must outlive the
  // observer. The ProgressDisplay is made in any case but is fed only when console.progress is
  // set.
  ConsoleObserver(const Conversion& conversion, const RunConsole& console, bool mayReplace)
      : conversion_(conversion), console_(console), mayReplace_(mayReplace), progress_(stderr) {}

  void ShowPhase(RunPhase phase) override {
    if (console_.progress) progress_.ShowPhase(phase);
  }
  void ShowTotal(int64_t frames) override {
    // Kept even when no line is drawn, because frameProgress passes it on with each count.
    total_ = static_cast<uint64_t>(frames);
    if (console_.progress) progress_.ShowTotal(frames);
  }
  void ShowFrameCounter(int64_t frame) override {
    if (console_.progress) progress_.ShowFrameCounter(frame);
    if (!console_.frameProgress) return;
    const auto now = std::chrono::steady_clock::now();
    // Frames can come far faster than a display needs them, so the callback is called at most once
    // in 50 ms. told_ is empty at first, so the first frame is told at once.
    if (told_ && now - *told_ < kTellingInterval) return;
    told_ = now;
    console_.frameProgress(static_cast<uint64_t>(frame), total_);
  }
  // The signal handler only stores the signal's number; the run learns of it by asking here.
  bool StopRequested() override { return InterruptingSignal() != 0; }
  bool ApproveOutput(const std::string& path) override {
    // Standard output is not a file that could be replaced, so MayWrite is not asked.
    return conversion_.toStandardOutput || MayWrite(path);
  }
  bool ApproveSize(const std::string& path, uint64_t bytes) override {
    // LackOfSpace examines the file system of a path, which says nothing about where standard
    // output leads.
    if (conversion_.toStandardOutput) return true;
    const std::optional<std::string> lack = LackOfSpace(path, bytes);
    if (lack) Line(ShownName(path) + ": " + *lack);
    return !lack;
  }
  void Failed(const RunFailure& failure) override {
    // Cleared first, or the message would continue on the same line as the progress bar.
    progress_.Clear();
    // A failure that names no file is put down to the source; JsonOf does the same.
    const std::string& file = failure.file.empty() ? conversion_.source : failure.file;
    std::string line = ShownName(file) + ": " + MessageOf(failure);
    if (!failure.cause.empty()) line += ": " + CauseOf(failure);
    Line(line);
  }

  // Without --force no existing file is replaced.
  bool MayWrite(const std::string& path) {
    // With permission to replace, the file system is not asked at all. Otherwise one existing file
    // is enough to refuse, and the reason is printed here, so callers need not print it again.
    if (mayReplace_ || !Exists(path)) return true;
    progress_.Clear();
    Line(ShownName(path) + ": " + Localized(RunText::kDestinationExists));
    return false;
  }
  void ClearProgress() { progress_.Clear(); }

 private:
  const Conversion& conversion_;
  const RunConsole& console_;
  const bool mayReplace_;
  ProgressDisplay progress_;
  static constexpr auto kTellingInterval = std::chrono::milliseconds(50);
  uint64_t total_ = 0;
  std::optional<std::chrono::steady_clock::time_point> told_;
};

const char* JsonNameOf(RunWarningKind kind) {
  // Without a default case a compiler can point out a kind that was added but not named. The
  // return after the switch serves values outside the enumeration.
  switch (kind) {
    case RunWarningKind::kCompletedWithBlack:
      return "completed_with_black";
    case RunWarningKind::kUndecodableType:
      return "undecodable_type";
    case RunWarningKind::kDamagedChunk:
      return "damaged_chunk";
    case RunWarningKind::kShortChunk:
      return "short_chunk";
    case RunWarningKind::kLeftOutRecord:
      return "left_out_record";
  }
  return "";
}

// A byte count with its thousands marked: 28,800.
std::string GroupedDigits(uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, and at counts only the digits still to the left, so commas already
  // inserted do not shift it: 1234567 becomes 1234,567 with at = 7, then 1,234,567 with at = 4. Up
  // to three digits stay as they are.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

void PrintWarnings(const Conversion& conversion, const RunResult& result) {
  const std::string source = ShownName(conversion.source);
  // The same fixed order as in JsonOf, so text and JSON list the kinds alike; kinds that did not
  // occur are passed over.
  for (const RunWarningKind kind : kRunWarningOrder) {
    const RunWarningCount& count = result.Warnings(kind);
    if (count.count == 0) continue;
    Line(WarningText(Localized(kind), source, result, kind));
    // The cause, when every chunk was short by the same size.
    if (kind == RunWarningKind::kShortChunk && result.chunksShortOfFormat) {
      Line(Format(Localized(RunText::kChunksShortOfFormat),
                  {source, GroupedDigits(result.chunksShortOfFormat->held),
                   GroupedDigits(result.chunksShortOfFormat->needed)}));
    }
  }
  if (result.colourTableMissing) Line(Format(Localized(RunText::kColourTableMissing), {source}));
  if (result.leftOutOfRestore) {
    Line(Format(Localized(RunText::kLeftOutOfRestore),
                {source, GroupedDigits(result.leftOutOfRestore->bytes),
                 std::to_string(result.leftOutOfRestore->record)}));
  }
}

// The gaps of dropped frames the conversion met, and the breaks in the
// frame numbers.
void PrintGaps(const Conversion& conversion, const RunResult& result) {
  const std::string source = ShownName(conversion.source);
  const RunGaps& gaps = result.gaps;
  if (gaps.count > 0) {
    const bool fromFrm = conversion.sourceKind == kFileKindFrm;
    // gaps.kept reads differently by direction. From an FRM file, gaps that are kept are reported
    // as filled, others as packed. From an AVI file, empty chunks are reported as skipped when the
    // gaps are kept, else as repeated.
    const RunText text =
        fromFrm ? (gaps.kept ? RunText::kGapsFilled : RunText::kGapsPacked)
                : (gaps.kept ? RunText::kEmptyChunksSkipped : RunText::kEmptyChunksRepeated);
    // One list of values serves all four texts, so their placeholders must agree on this order.
    Line(Format(Localized(text), {source, std::to_string(gaps.count), std::to_string(gaps.missing),
                                  std::to_string(gaps.largest), std::to_string(gaps.first),
                                  std::to_string(gaps.last)}));
  }
  const RunWarningCount& breaks = result.numberBreaks;
  if (breaks.count > 0) {
    Line(Format(Localized(RunText::kNumberBreaks),
                {source, std::to_string(breaks.count), std::to_string(breaks.first),
                 std::to_string(breaks.last), std::to_string(kMostMissingFrameNumbers)}));
  }
}

std::string ShownOutput(const Conversion& conversion, const std::string& path) {
  // "-" stands for standard output, here as in the JSON document.
  return conversion.toStandardOutput ? "-" : ShownName(path);
}

const char* EndName(ConversionReport::End end) {
  switch (end) {
    case ConversionReport::End::kConverted:
      return "converted";
    case ConversionReport::End::kFailed:
      return "failed";
    case ConversionReport::End::kSkipped:
      return "skipped";
    case ConversionReport::End::kStopped:
      return "interrupted";
  }
  return "";
}

// The conversion as one JSON object (its keys in the man page).
std::string JsonOf(const Conversion& conversion, const RunResult& result,
                   const ConversionReport& report) {
  // The object is put together by hand. Paths and messages go through JsonString because they may
  // hold quotes or bytes that are not UTF-8; numbers and the fixed names need no escaping.
  std::string json = "{\"source\":" + JsonString(conversion.source) +
                     ",\"status\":" + JsonString(EndName(report.end)) + ",\"outputs\":[";
  for (std::size_t i = 0; i < result.outputs.size(); ++i) {
    const RunResult::Output& output = result.outputs[i];
    json += std::string(i > 0 ? "," : "") +
            "{\"path\":" + JsonString(conversion.toStandardOutput ? "-" : output.path) +
            ",\"frames\":" + std::to_string(output.frames) +
            ",\"empty_frames\":" + std::to_string(output.emptyFrames) + "}";
  }
  json += "],\"converted_again\":" + std::string(report.convertedAgain ? "true" : "false") +
          ",\"warnings\":[";
  // Kinds without warnings are skipped, so the position in the order cannot tell which entry is
  // the first; the flag decides where a comma is due.
  bool first = true;
  for (const RunWarningKind kind : kRunWarningOrder) {
    const RunWarningCount& count = result.Warnings(kind);
    if (count.count == 0) continue;
    json += std::string(first ? "" : ",") + "{\"kind\":\"" + JsonNameOf(kind) +
            "\",\"count\":" + std::to_string(count.count) +
            ",\"first\":" + std::to_string(count.first) +
            ",\"last\":" + std::to_string(count.last) + "}";
    first = false;
  }
  const RunGaps& gaps = result.gaps;
  const RunWarningCount& breaks = result.numberBreaks;
  // first and last are null while the count is 0, so that a reader does not take a number without
  // meaning for a frame.
  json += "],\"gaps\":{\"count\":" + std::to_string(gaps.count) +
          ",\"missing\":" + std::to_string(gaps.missing) +
          ",\"largest\":" + std::to_string(gaps.largest) +
          ",\"first\":" + (gaps.count > 0 ? std::to_string(gaps.first) : "null") +
          ",\"last\":" + (gaps.count > 0 ? std::to_string(gaps.last) : "null") +
          ",\"kept\":" + (gaps.kept ? "true" : "false") +
          "},\"number_breaks\":{\"count\":" + std::to_string(breaks.count) +
          ",\"first\":" + (breaks.count > 0 ? std::to_string(breaks.first) : "null") +
          ",\"last\":" + (breaks.count > 0 ? std::to_string(breaks.last) : "null") + "}";
  json += ",\"failure\":";
  if (result.failures.empty()) {
    json += "null";
  } else {
    // Only the last failure goes into the object, the same one RunConversion examines for a range
    // outside the source.
    const RunFailure& failure = result.failures.back();
    json += "{\"file\":" + JsonString(failure.file.empty() ? conversion.source : failure.file) +
            ",\"message\":" + JsonString(MessageOf(failure)) +
            ",\"cause\":" + (failure.cause.empty() ? "null" : JsonString(CauseOf(failure))) + "}";
  }
  return json + "}";
}

void WriteOut(std::FILE* stream, const std::string& line) {
  std::fprintf(stream, "%s\n", line.c_str());
  // Output to a pipe or file is buffered in blocks; the flush lets a reader see each line as soon
  // as it is written.
  std::fflush(stream);
}

void PrintResult(const Conversion& conversion, const RunResult& result,
                 const ConversionReport& report, const RunConsole& console) {
  if (console.quiet) return;
  // With the converted file on standard output, a result line there would end up inside it.
  std::FILE* stream = conversion.toStandardOutput ? stderr : stdout;
  // Comes before the test for failure, so a failed conversion still yields its JSON object. In
  // text mode a failure gets no result line.
  if (console.json) {
    WriteOut(stream, JsonOf(conversion, result, report));
    return;
  }
  if (report.end == ConversionReport::End::kFailed) return;
  const char* mark = report.end == ConversionReport::End::kStopped   ? " (interrupted)"
                     : report.end == ConversionReport::End::kSkipped ? " (skipped)"
                                                                     : "";
  for (const RunResult::Output& output : result.outputs) {
    const std::string empty =
        output.emptyFrames > 0 ? " (" + std::to_string(output.emptyFrames) + " empty)" : "";
    WriteOut(stream, ShownOutput(conversion, output.path) + ": " + std::to_string(output.frames) +
                         " frames" + empty + mark);
  }
}

// The stream a conversion of `path` takes.
std::optional<AviStreamInfo> ConvertedStream(const std::string& path) {
  const auto read = ReadAviInfo(path);
  const auto* info = std::get_if<AviInfo>(&read);
  // A file that cannot be read and one without a stream to convert both give none, which
  // FinishedOutputs takes as a conversion still to be run.
  if (info == nullptr || !info->convertedStream) return std::nullopt;
  return info->streams[*info->convertedStream];
}

// The files a finished conversion of `conversion` would have left, with
// their frames, when they exist and together hold every frame the source
// gives; none when the conversion has to run. `existing` tells whether any
// output exists.
std::optional<std::vector<RunResult::Output>> FinishedOutputs(const Conversion& conversion,
                                                              bool& existing) {
  // Set on every path, also where none is returned: RunConversion then uses it to allow the
  // replacement of an unfinished output.
  existing = false;
  if (conversion.sourceKind == kFileKindAvi) {
    if (!Exists(conversion.destination)) return std::nullopt;
    existing = true;
    // Dropped frames get a record only when packed.
    const std::optional<AviStreamInfo> stream = ConvertedStream(conversion.source);
    // A source of 100 frames with 5 empty ones should leave 95 records, or 100 when packed.
    const std::optional<uint64_t> frames =
        stream ? std::optional<uint64_t>(stream->frames -
                                         (conversion.packed ? 0 : stream->emptyFrames))
               : std::nullopt;
    const auto read = ReadFrmInfo(conversion.destination);
    const auto* held = std::get_if<FrmInfo>(&read);
    // The count of whole records alone is not enough: a record cut short or bytes after the last
    // one show that the file does not end where a finished one would.
    if (!frames || held == nullptr || held->cutShortRecords > 0 || held->bytesAfterLastRecord > 0 ||
        held->wholeRecords != *frames) {
      return std::nullopt;
    }
    return std::vector<RunResult::Output>{{conversion.destination, *frames}};
  }
  // Counted as the conversion's own job counts them.
  const std::optional<uint64_t> frames = CountFrmToAviFrames(FrmToAviJobOf(conversion, true, 0));
  std::vector<std::string> paths;
  // The output is either one file under the given name or a numbered series. When the plain name
  // exists, the numbered ones are not looked at.
  if (Exists(conversion.destination)) {
    paths.push_back(conversion.destination);
  } else {
    for (uint32_t n = 0; n < UINT32_MAX; ++n) {
      const std::string numbered = AviOutputName(conversion.destination, UINT32_MAX, n);
      // The series ends at the first number without a file; parts after a hole are not counted.
      if (!Exists(numbered)) break;
      paths.push_back(numbered);
    }
  }
  existing = !paths.empty();
  if (!frames || paths.empty()) return std::nullopt;
  std::vector<RunResult::Output> outputs;
  uint64_t held = 0;
  for (const std::string& path : paths) {
    const std::optional<AviStreamInfo> stream = ConvertedStream(path);
    // One part that cannot be read makes the whole set unfinished, even if the others are
    // complete.
    if (!stream) return std::nullopt;
    outputs.push_back({path, stream->frames, stream->emptyFrames});
    held += stream->frames;
  }
  // The parts are judged by their sum: 600 and 400 frames match a source of 1000, while 600 and
  // 399 send the whole conversion round again.
  if (held != *frames) return std::nullopt;
  return outputs;
}

// --verify: "OUTPUT: verified" as a result line, or the first difference
// as a failure (exit status 1).
int Verify(const Conversion& conversion, const RunResult& result, const RunConsole& console,
           bool replace) {
  const std::string shown = ShownOutput(conversion, conversion.destination);
  if (conversion.toStandardOutput) {
    Line(Format(Localized(RunText::kVerifyFailed),
                {shown, "an AVI on standard output cannot be read back"}));
    return 1;
  }
  // The job is built with the same replace and workers values as the run's own, and the run's
  // result goes along with it.
  const Verification verification =
      conversion.sourceKind == kFileKindFrm
          ? VerifyFrmToAvi(FrmToAviJobOf(conversion, replace, console.workers), result)
          : VerifyAviToFrm(AviToFrmJobOf(conversion, replace, console.workers), result);
  // A difference found and a check that could not be carried out get different messages, but both
  // end with status 1.
  if (verification.difference) {
    Line(Format(Localized(RunText::kVerifyDiffers),
                {ShownName(verification.difference->output), verification.difference->where}));
    return 1;
  }
  if (!verification.failure.empty()) {
    Line(Format(Localized(RunText::kVerifyFailed), {shown, verification.failure}));
    return 1;
  }
  // In JSON mode the line is left out, because plain text between the objects would break a
  // reader's parsing.
  if (!console.quiet && !console.json) WriteOut(stdout, shown + ": verified");
  return 0;
}

}  // namespace

// Gives 0 when the conversion finished or was skipped, 1 when it failed or did not pass
// verification, 2 for wrong usage, and 128 plus the signal's number when interrupted.
int RunConversion(const Conversion& conversion, const RunConsole& console,
                  ConversionReport& report) {
  // Reset first, so that the early returns below leave no figures from an earlier conversion in
  // the caller's report.
  report = {};
  if (conversion.toStandardOutput && ::isatty(STDOUT_FILENO) == 1) {
    Line(Localized(RunText::kStandardOutputIsTerminal));
    return 2;
  }
  bool replace = console.force;
  // Standard output leaves no earlier file to keep, so the check is passed over there.
  if (console.noClobber && !conversion.toStandardOutput) {
    bool existing = false;
    // A complete set of outputs is reported with its frame counts as if just converted, but marked
    // as skipped, and the source is not converted.
    if (auto kept = FinishedOutputs(conversion, existing)) {
      RunResult result;
      result.outputs = std::move(*kept);
      report.end = ConversionReport::End::kSkipped;
      for (const RunResult::Output& output : result.outputs) report.frames += output.frames;
      PrintResult(conversion, result, report, console);
      return 0;
    }
    // An output cut short, by an interruption or otherwise, is converted again.
    replace = existing;
    report.convertedAgain = existing;
  }
  // The observer gets replace and not console.force, because an unfinished output found above may
  // be replaced without --force.
  ConsoleObserver observer(conversion, console, replace);
  RunResult result;
  if (conversion.sourceKind == kFileKindFrm) {
    result = ConvertFrmToAvi(FrmToAviJobOf(conversion, replace, console.workers), observer);
  } else if (observer.MayWrite(conversion.destination)) {
    result = ConvertAviToFrm(AviToFrmJobOf(conversion, replace, console.workers), observer);
  } else {
    // MayWrite has already printed the reason, so the result only has to carry the refusal on to
    // the report.
    result.refused = true;
  }
  observer.ClearProgress();
  // A range outside the source's frames is wrong usage.
  if (!result.failures.empty() && result.failures.back().what == RunMessage::kFrameRange) return 2;
  for (const RunResult::Output& output : result.outputs) {
    report.frames += output.frames;
    // Sizes are read from the files on disk; what went to standard output has no file to measure
    // and adds frames only.
    if (!conversion.toStandardOutput) report.bytes += FileBytes(output.path);
  }
  // stopped is tested first, so an interrupted run is reported as such whatever else its result
  // holds.
  report.end = result.stopped      ? ConversionReport::End::kStopped
               : result.Finished() ? ConversionReport::End::kConverted
                                   : ConversionReport::End::kFailed;
  PrintResult(conversion, result, report, console);
  // An interrupted run also gets its warnings and gaps, since they describe the part that was
  // converted. A failed one gets neither.
  if (result.Finished() || result.stopped) {
    PrintWarnings(conversion, result);
    PrintGaps(conversion, result);
  }
  if (result.stopped) {
    Line(ShownName(conversion.source) + ": " + Localized(RunText::kInterrupted));
    // SIGINT, number 2, gives 130 and SIGTERM, number 15, gives 143, as shells report them.
    return InterruptedExitStatus(InterruptingSignal());
  }
  // Verification needs a finished output, so failed runs go past it; interrupted ones have already
  // returned above.
  if (result.Finished() && conversion.verify) return Verify(conversion, result, console, replace);
  return result.Finished() ? 0 : 1;
}
