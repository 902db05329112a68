/*
 * Runs one conversion for Python with the same request, plan and jobs as the command line. Convert
 * turns its keyword arguments into a ConvertRequest, lets PlanConversions check it and passes the
 * single planned conversion to Run, which releases the GIL for the whole run. PythonObserver is
 * the way back: the converter calls it between frames, and it takes the GIL whenever it must touch
 * Python. The outcome is judged in a fixed order: an exception raised in Python, a refused
 * destination, a bad range, other failures, and last the result dictionary.
 */
#include "python/src/conversion.h"

#include <filesystem>
#include <optional>
#include <variant>

#include <pybind11/stl.h>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_failure.h"
#include "convert/run_texts.h"
#include "python/src/errors.h"
#include "python/src/picture_arguments.h"
#include "tools/torvex-convert/command_line.h"
#include "tools/torvex-convert/conversion_plan.h"

namespace py = pybind11;

namespace {

bool Exists(const std::string& path) {
  // The link itself is looked at, so a dangling symbolic link counts as existing. So does a path
  // whose status cannot be read, since only a plain "not found" gives false.
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

// The run heard from Python: the progress callback after every frame, and
// before every frame the signals Python has caught (Ctrl-C), which stop the
// run after the frame in hand. The GIL is taken for each and given back.
class PythonObserver : public RunObserver {
 public:
  PythonObserver(py::object progress, bool force) : progress_(std::move(progress)), force_(force) {}

  void ShowTotal(int64_t frames) override { total_ = frames; }
  void ShowFrameCounter(int64_t frame) override {
    // Both tests work without the GIL. Once an exception is stored the callback is not called
    // again, so the first one is kept.
    if (progress_.is_none() || error_) return;
    py::gil_scoped_acquire acquire;
    try {
      progress_(frame, total_);
    } catch (py::error_already_set& raised) {
      // The exception is stored, not thrown through the converter; StopRequested then ends the run
      // and Convert raises it again.
      error_.emplace(std::move(raised));
    }
  }
  bool StopRequested() override {
    if (error_) return true;
    py::gil_scoped_acquire acquire;
    // A nonzero result means that a signal handler raised. The default constructor of
    // error_already_set takes that error over from Python's indicator.
    if (PyErr_CheckSignals() != 0) error_.emplace();
    return error_.has_value();
  }
  bool ApproveOutput(const std::string& path) override { return MayWrite(path); }
  bool MayWrite(const std::string& path) {
    if (force_ || !Exists(path)) return true;
    // Kept for the message, because the run's result says only that it was refused.
    refusedPath_ = path;
    return false;
  }

  // The exception raised in Python during the run, which the run stopped for.
  std::optional<py::error_already_set>& Raised() { return error_; }
  const std::string& RefusedPath() const { return refusedPath_; }

 private:
  py::object progress_;
  bool force_;
  int64_t total_ = 0;
  std::optional<py::error_already_set> error_;
  std::string refusedPath_;
};

py::object ErrorOf(const RunFailure& failure, py::list failures) {
  py::object error = MakeError("ConversionError", RunFailureText(failure), failure.file,
                               failure.cause, failure.systemError, failure.position);
  // The raised exception describes one failure; this attribute lists those of the whole run.
  error.attr("failures") = failures;
  return error;
}

py::list WarningLines(const Conversion& conversion, const RunResult& result) {
  py::list lines;
  for (const RunWarningKind kind : kRunWarningOrder) {
    // Kinds that did not occur add no line, so a run without warnings gives an empty list.
    if (result.Warnings(kind).count == 0) continue;
    lines.append(WarningText(Shown(kind), conversion.source, result, kind));
  }
  return lines;
}

RunResult Run(const Conversion& conversion, bool force, PythonObserver& observer) {
  // Holds until the function returns, so nothing below may use a Python object without taking the
  // GIL back, as the observer does.
  py::gil_scoped_release release;
  if (conversion.sourceKind == kFileKindFrm) {
    return ConvertFrmToAvi(FrmToAviJobOf(conversion, force, 0), observer);
  }
  RunResult result;
  // This direction is checked for an existing destination before the job starts. MayWrite uses no
  // Python objects and can run without the GIL.
  if (!observer.MayWrite(conversion.destination)) {
    result.refused = true;
    return result;
  }
  return ConvertAviToFrm(AviToFrmJobOf(conversion, force, 0), observer);
}

// A frame range as --range or --record-numbers writes it.
std::optional<FrameRange> RangeArgument(const py::object& value, FrameRange::Measure measure,
                                        const char* name) {
  if (value.is_none()) return std::nullopt;
  // str() lets a Python string, number or other object go through the parser that the command
  // line's text goes through.
  const std::string text = py::str(value);
  const std::optional<FrameRange> range = ParseFrameRange(text, measure);
  if (!range) throw py::value_error(std::string("not a range of ") + name + ": " + text);
  return range;
}

py::dict Convert(const std::string& source, const std::string& destination, bool flip,
                 const py::object& fps, const py::object& type, bool force,
                 const py::object& progress, const py::object& bayer, const py::object& range,
                 const py::object& recordNumbers) {
  ConvertRequest request;
  request.sources = {source};
  request.destination = destination;
  request.options.flipVertical = flip;
  request.options.force = force;
  if (!fps.is_none()) {
    const std::string text = py::str(fps);
    const std::optional<FrameRate> rate = ParseFrameRate(text);
    if (!rate) throw py::value_error("not a frame rate: " + text);
    request.options.frameRate = *rate;
  }
  if (!type.is_none()) {
    const std::string text = py::str(type);
    const std::optional<TypeOption> option = ParseTypeName(text);
    if (!option) throw py::value_error("unknown picture type: " + text);
    request.options.type = *option;
  }
  request.options.mosaic = DemosaicingArgument(bayer);
  request.options.range = RangeArgument(range, FrameRange::Measure::kPosition, "positions");
  if (!recordNumbers.is_none()) {
    // Both arguments fill the same option and differ only in what the numbers measure, so the
    // second would silently replace the first.
    if (request.options.range) throw py::value_error("give one of range= and record_numbers=");
    request.options.range =
        RangeArgument(recordNumbers, FrameRange::Measure::kFrameNumber, "frame numbers");
  }
  ConversionPlan plan = PlanConversions(request, [](const std::string& path) {
    // The error code keeps the test from throwing: a path that cannot be examined counts as no
    // directory.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
  });
  if (auto* usage = std::get_if<UsageError>(&plan)) throw py::value_error(usage->problem);
  // One source was requested, so the first planned conversion is the one to run.
  const Conversion conversion = std::get<std::vector<Conversion>>(plan).front();
  if (conversion.toStandardOutput) throw py::value_error("convert() writes files, not \"-\"");

  PythonObserver observer(progress, force);
  const RunResult result = Run(conversion, force, observer);
  // Looked at before the result: an exception from the callback or a signal stopped the run, and
  // it matters more than what the stopped run reports.
  if (std::optional<py::error_already_set>& raised = observer.Raised()) {
    // restore() hands the error back to Python's indicator, and the new exception fetches it from
    // there with its type and traceback.
    raised->restore();
    throw py::error_already_set();
  }
  if (result.refused) {
    RaiseError(MakeError(
        "ConversionError", Format(Shown(RunText::kDestinationExists), {observer.RefusedPath()}),
        observer.RefusedPath(), "exists (force=True replaces it)", EEXIST, std::nullopt));
  }
  // A range outside the source's frames is wrong usage, as on the command line.
  if (!result.failures.empty() && result.failures.back().what == RunMessage::kFrameRange) {
    throw py::value_error(RunFailureText(result.failures.back()) + ": " +
                          result.failures.back().cause);
  }
  if (!result.failures.empty()) {
    py::list failures;
    for (const RunFailure& failure : result.failures) {
      failures.append(MakeError("ConversionError", RunFailureText(failure), failure.file,
                                failure.cause, failure.systemError, failure.position));
    }
    // The last failure becomes the exception itself; it is also the last entry of its `failures`.
    RaiseError(ErrorOf(result.failures.back(), failures));
  }
  py::list files;
  uint64_t frames = 0;
  for (const RunResult::Output& output : result.outputs) {
    files.append(py::make_tuple(output.path, output.frames));
    // A run may write several files; outputs of 100 and 50 frames give 150 here.
    frames += output.frames;
  }
  py::dict outcome;
  outcome["files"] = files;
  outcome["frames"] = frames;
  outcome["warnings"] = WarningLines(conversion, result);
  outcome["stopped"] = result.stopped;
  return outcome;
}

}  // namespace

void RegisterConversion(py::module_& module) {
  module.def("convert", &Convert, py::arg("source"), py::arg("destination"), py::arg("flip") = true,
             py::arg("fps") = py::none(), py::arg("type") = py::none(), py::arg("force") = false,
             py::arg("progress") = py::none(), py::arg("bayer") = py::none(),
             py::arg("range") = py::none(), py::arg("record_numbers") = py::none());
}
