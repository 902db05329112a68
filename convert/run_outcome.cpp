/*
 * Runs a conversion and turns whatever it returns or throws into a RunResult. FinishRun holds the
 * failure in a local until the run's own objects are gone; ReportAndGoOn then stores it and tells
 * the observer.
 */
#include "convert/run_outcome.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/file/exceptions.h"
#include "platform/file/posix_io.h"

namespace {

RunFailure FileReport(const CFileException& exception) {
  RunFailure failure(RunMessage::kFileReport, exception.m_strFileName);
  failure.fileCause = exception.m_cause;
  // Without a positive system error, systemError stays 0 and cause stays empty.
  if (exception.m_lOsError > 0) {
    failure.systemError = static_cast<int>(exception.m_lOsError);
    failure.cause = std::strerror(failure.systemError);
  }
  return failure;
}

}  // namespace

void ReportAndGoOn(RunFailure failure, RunResult& result, RunObserver& observer) {
  result.failures.push_back(std::move(failure));
  // failure was moved from in the line above, so the observer is given the stored one.
  observer.Failed(result.failures.back());
}

std::string SystemErrorText(int error) {
  if (error == EWOULDBLOCK) return "in use by another conversion";
  return OpenFailureText(error);
}

RunResult FinishRun(RunObserver& observer, const std::function<RunOutcome(RunResult&)>& run) {
  RunResult result;
  std::optional<RunFailure> failure;
  try {
    RunOutcome outcome = run(result);
    // Stopped without a failure is what StopRunQuietly returns; it counts as refused, so
    // Finished() is false although failures is empty.
    if (!outcome.finished && !outcome.failure) result.refused = true;
    failure = std::move(outcome.failure);
  } catch (const CFileException& exception) {
    failure = FileReport(exception);
  } catch (const CMemoryException&) {
    failure = RunFailure(RunMessage::kMemoryReport);
  } catch (const std::bad_alloc&) {
    failure = RunFailure(RunMessage::kMemoryReport);
  }
  if (failure) ReportAndGoOn(std::move(*failure), result, observer);
  return result;
}
