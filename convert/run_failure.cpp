/*
 * Turns a RunFailure into the words shown for it. The language callback picks the form of each
 * text, and the overload without a callback runs the same code with one that picks the shown form.
 */
#include "convert/run_failure.h"

#include "platform/file/exceptions.h"

namespace {

TextEntry EntryOf(FrameworkText text) { return {text.shown, text.english}; }

}  // namespace

std::string RunFailureText(const RunFailure& failure,
                           const std::function<std::string(TextEntry)>& language) {
  if (failure.what == RunMessage::kFileReport) {
    // A missing name is itself a framework text and goes through language; a real path is used as
    // it is.
    const std::string file =
        failure.file.empty() ? language(EntryOf(UntitledFileText())) : failure.file;
    return FileReport(language(EntryOf(FileCauseText(failure.fileCause))), file);
  }
  if (failure.what == RunMessage::kMemoryReport) return language(EntryOf(MemoryReportText()));
  return language(TextOf(failure.what));
}

std::string RunFailureCause(const RunFailure& failure,
                            const std::function<std::string(TextEntry)>& language) {
  // Only a cause made from the table keeps its entry and values, so only that one can be worded
  // again.
  if (!failure.tableCause) return failure.cause;
  return Format(language(TextOf(failure.tableCause->text)), failure.tableCause->values);
}

std::string RunFailureText(const RunFailure& failure) {
  return RunFailureText(failure, [](TextEntry text) { return std::string(text.shown); });
}
