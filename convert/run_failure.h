#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/run_texts.h"

// A failure of a run, made where it was found: the run's message or the
// framework's report, the file concerned, where in it, and the reason given
// by the layer that found it (the AVI reader's "expected X, found Y at
// offset N", the codec's, the system's for the call that failed).
// A cause in the words of the text table: its entry and the values for
// %1, %2, ...
struct TableCause {
  RunText text;
  std::vector<std::string> values;
};

struct RunFailure {
  RunFailure() = default;
  explicit RunFailure(RunMessage message, std::string path = {}, std::string reason = {},
                      int error = 0)
      : what(message), file(std::move(path)), systemError(error), cause(std::move(reason)) {}
  // The cause's English form in `cause`, its entry kept for other languages.
  RunFailure(RunMessage message, std::string path, TableCause reason, int error = 0)
      : what(message),
        file(std::move(path)),
        systemError(error),
        cause(Format(TextOf(reason.text).english, reason.values)),
        tableCause(std::move(reason)) {}

  RunMessage what = RunMessage::kFrmOpen;
  std::string file;  // "-" for standard output; empty when none
  // The frame or record position, when the failure belongs to one.
  std::optional<int64_t> position;
  int systemError = 0;  // errno of the failed call; 0 when the failure is none of the system's
  std::string cause;    // empty when nothing more is known
  std::optional<TableCause> tableCause;  // the entry `cause` was made from, if any
  // kFileReport: the framework's cause of the file exception.
  int fileCause = 0;
};

// The message shown for the failure: the run's message from the text
// table, or the framework's standard report text.
std::string RunFailureText(const RunFailure& failure);
// The same in a language of the user's: `language` gives each text of the
// table, and of the framework's reports, in it.
std::string RunFailureText(const RunFailure& failure,
                           const std::function<std::string(TextEntry)>& language);
// The cause in that language: a cause of the table's in its words, any
// other as it was given.
std::string RunFailureCause(const RunFailure& failure,
                            const std::function<std::string(TextEntry)>& language);
