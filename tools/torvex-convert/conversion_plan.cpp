#include "tools/torvex-convert/conversion_plan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "convert/avi_output_names.h"
#include "convert/file_kind.h"
#include "convert/frm_info.h"
#include "convert/run_texts.h"
#include "convert/same_file.h"
#include "tools/torvex-convert/shown_name.h"
#include "tools/torvex-convert/user_language.h"

namespace {

// Whether the AVI-to-FRM run writes `type`: the types of the dialog's list.
bool IsWrittenType(PictureType type) {
  for (int32_t position = 0; PictureTypeForSelection(position); ++position) {
    if (*PictureTypeForSelection(position) == type) return true;
  }
  return false;
}

// The path with "." and ".." steps and doubled slashes taken out, as far as
// that can be told from the text.
std::string NormalPath(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

// The numbers N of the files in `directory` named as the numbered outputs
// of a split AVI, NAME-N.avi, by NAME.avi.
std::map<std::string, std::vector<uint32_t>> NumberedAviFiles(const std::string& directory) {
  std::map<std::string, std::vector<uint32_t>> numbers;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.ends_with(".avi")) continue;
    const std::string stem = name.substr(0, name.size() - 4);
    const std::size_t dash = stem.rfind('-');
    if (dash == std::string::npos) continue;
    const std::string digits = stem.substr(dash + 1);
    // As "%d" writes them: no sign, no leading zero.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const uint64_t number = std::stoull(digits);
    if (number > UINT32_MAX) continue;
    numbers[stem.substr(0, dash) + ".avi"].push_back(static_cast<uint32_t>(number));
  }
  return numbers;
}

// What a batch's outputs are as files: a clash with another source or with
// another output is found by device and inode, so that links and other
// spellings of a path are caught before anything is written. Outputs that
// do not exist yet cannot clash.
class OutputFiles {
 public:
  OutputFiles(const std::vector<std::string>& sources, const std::string& directory)
      : numbered_(NumberedAviFiles(directory)) {
    for (const std::string& source : sources) {
      if (const auto identity = IdentityOfFile(source)) sources_.emplace(*identity, source);
    }
  }

  // Takes the output of `source` and, into AVI, the existing files that a
  // split would write; the problem when one of them is another source or
  // an output taken before.
  std::optional<UsageError> Take(const std::string& source, const std::string& destination,
                                 FileKind destinationKind) {
    std::vector<std::string> paths = {destination};
    const std::string name = std::filesystem::path(destination).filename().string();
    if (const auto numbered = numbered_.find(name);
        destinationKind == kFileKindAvi && numbered != numbered_.end()) {
      // Numbered as one file of a split into as many as there can be.
      for (const uint32_t number : numbered->second) {
        paths.push_back(AviOutputName(destination, UINT32_MAX, number));
      }
    }
    const std::optional<FileIdentity> own = IdentityOfFile(source);
    for (const std::string& path : paths) {
      const std::optional<FileIdentity> identity = IdentityOfFile(path);
      // The run itself refuses to write over its own source.
      if (!identity || identity == own) continue;
      if (const auto other = sources_.find(*identity); other != sources_.end()) {
        return UsageError{Format(Localized(RunText::kOutputIsOtherSource),
                                 {ShownName(source), ShownName(path), ShownName(other->second)})};
      }
      const auto [taken, added] = outputs_.try_emplace(*identity, source, path);
      if (!added) {
        return UsageError{Format(Localized(RunText::kOutputsOneFile),
                                 {ShownName(taken->second.first), ShownName(taken->second.second),
                                  ShownName(source), ShownName(path)})};
      }
    }
    return std::nullopt;
  }

 private:
  std::map<std::string, std::vector<uint32_t>> numbered_;
  std::map<FileIdentity, std::string> sources_;
  // Each existing output's source and path.
  std::map<FileIdentity, std::pair<std::string, std::string>> outputs_;
};

std::string TypeNameOf(PictureType type) {
  return std::string(*PictureTypeName(static_cast<int32_t>(type)));
}

UsageError MosaicTypesOnly(const std::string& types) {
  return UsageError{Format(Localized(RunText::kMosaicTypesOnly), {types})};
}

// Why the records of an FRM capture cannot be taken as a mosaic: the types
// they are read as that are not RAW. None when all are, or when the file
// cannot be read (the run says why).
std::optional<UsageError> MosaicProblem(const std::string& source,
                                        std::optional<PictureType> decodeAs) {
  if (decodeAs) {
    if (IsMosaicType(*decodeAs)) return std::nullopt;
    return MosaicTypesOnly(TypeNameOf(*decodeAs));
  }
  const auto info = ReadFrmInfo(source);
  const auto* frm = std::get_if<FrmInfo>(&info);
  if (frm == nullptr) return std::nullopt;
  std::string others;
  for (const auto& [code, count] : frm->types) {
    if (IsPictureType(code) && IsMosaicType(static_cast<PictureType>(code))) continue;
    const auto name = PictureTypeName(code);
    others += (others.empty() ? "" : " ") +
              (name ? std::string(*name)
                    : Format(Localized(RunText::kTypeCode), {std::to_string(code)}));
  }
  if (others.empty()) return std::nullopt;
  return MosaicTypesOnly(Format(Localized(RunText::kRecordsOfFile), {ShownName(source), others}));
}

// Standard input, "-", gives FRM records.
FileKind SourceKindOf(const std::string& source) {
  return source == "-" ? kFileKindFrm : FileKindOfPath(source);
}

// One conversion; a problem when its type cannot be used.
std::variant<Conversion, UsageError> MakeConversion(const ConvertOptions& options,
                                                    const std::string& source,
                                                    const std::string& destination) {
  Conversion conversion;
  conversion.source = source;
  conversion.destination = destination;
  conversion.sourceKind = SourceKindOf(source);
  conversion.flipVertical = options.flipVertical;
  conversion.split = options.split;
  conversion.frameRate = options.frameRate;
  conversion.range = options.range;
  conversion.packed = options.packed;
  if (conversion.sourceKind != kFileKindFrm && options.range &&
      options.range->measure == FrameRange::Measure::kFrameNumber) {
    return UsageError{Format(Localized(RunText::kRecordNumbersFromFrmOnly), {ShownName(source)})};
  }
  if (conversion.sourceKind != kFileKindFrm && options.lossless) {
    return UsageError{Format(Localized(RunText::kLosslessFromFrmOnly), {ShownName(source)})};
  }
  conversion.lossless = options.lossless;
  if (conversion.sourceKind != kFileKindFrm && options.follow) {
    return UsageError{Format(Localized(RunText::kFollowFrmOnly), {ShownName(source)})};
  }
  conversion.follow = options.follow;
  const TypeOption& type = options.type;
  if (conversion.sourceKind == kFileKindFrm) {
    if (type.rule == TypeRule::kForced) conversion.pictureType = type.forced;
    if (options.mosaic) {
      if (auto problem = MosaicProblem(source, conversion.pictureType)) return *problem;
    }
  } else if (options.mosaic && (type.rule != TypeRule::kForced || !IsMosaicType(type.forced))) {
    if (type.rule != TypeRule::kDefault) {
      return MosaicTypesOnly(type.rule == TypeRule::kAuto ? std::string("auto")
                                                          : TypeNameOf(type.forced));
    }
    conversion.pictureType = PictureType::kRaw8;
  } else if (type.rule == TypeRule::kDefault) {
    conversion.pictureType = PictureType::kUyvy8;
  } else if (type.rule == TypeRule::kAuto) {
    return UsageError{Localized(RunText::kAutoTypeToFrm)};
  } else if (IsWrittenType(type.forced)) {
    conversion.pictureType = type.forced;
  } else {
    return UsageError{Format(Localized(RunText::kUnwritableType), {TypeNameOf(type.forced)})};
  }
  conversion.mosaic = options.mosaic;
  conversion.verify = options.verify;
  conversion.restoreFields = conversion.sourceKind != kFileKindFrm &&
                             type.rule == TypeRule::kDefault && !options.mosaic;
  return conversion;
}

// Why the two names do not make a conversion, naming the file at fault.
std::optional<UsageError> KindProblem(const std::string& source, FileKind sourceKind,
                                      const std::string& destination, FileKind destinationKind) {
  const auto problem = [](const std::string& file, RunText what, const std::string& why) {
    return UsageError{ShownName(file) + ": " + Localized(what) + ": " + why};
  };
  if (sourceKind == kFileKindUnknown) {
    return problem(source, RunText::kBadSource, Localized(RunText::kNeitherKindName));
  }
  if (destinationKind == kFileKindUnknown) {
    return problem(destination, RunText::kBadDestinationName, Localized(RunText::kNeitherKindName));
  }
  if (sourceKind == destinationKind) {
    return problem(destination, RunText::kBadDestinationType,
                   Format(Localized(RunText::kSameKind),
                          {sourceKind == kFileKindFrm ? "FRM" : "AVI", ShownName(source)}));
  }
  return std::nullopt;
}

}  // namespace

std::string OutputNameInDirectory(const std::string& directory, const std::string& source,
                                  FileKind sourceKind) {
  const std::size_t slash = source.rfind('/');
  const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  const bool frm = sourceKind == kFileKindFrm;
  const std::size_t marker = FindLastIgnoringCase(name, frm ? ".frm" : ".avi");
  const std::string base = name.substr(0, marker);
  const std::string folder =
      directory.empty() || directory.ends_with('/') ? directory : directory + "/";
  return folder + base + (frm ? ".avi" : ".frm");
}

ConversionPlan PlanConversions(const ConvertRequest& request,
                               const std::function<bool(const std::string&)>& isDirectory) {
  const bool batch = isDirectory(request.destination);
  if (!batch && request.sources.size() > 1) {
    return UsageError{
        Format(Localized(RunText::kManySourcesNeedDirectory), {ShownName(request.destination)})};
  }
  const bool streamed = !batch && request.destination == "-";
  const bool fromStandardInput =
      std::find(request.sources.begin(), request.sources.end(), "-") != request.sources.end();
  if (fromStandardInput && (batch || request.sources.size() > 1)) {
    return UsageError{Localized(RunText::kStandardInputOneSource)};
  }
  std::vector<Conversion> conversions;
  std::map<std::string, std::string> sourceOfOutput;
  std::set<std::string> sources;
  for (const std::string& source : request.sources) sources.insert(NormalPath(source));
  std::optional<OutputFiles> outputFiles;
  if (batch) outputFiles.emplace(request.sources, request.destination);
  for (const std::string& source : request.sources) {
    const FileKind kind = SourceKindOf(source);
    if (streamed && kind != kFileKindFrm) {
      return UsageError{Format(Localized(RunText::kStandardOutputTakesAvi), {ShownName(source)})};
    }
    const std::string destination =
        batch ? OutputNameInDirectory(request.destination, source, kind) : request.destination;
    const FileKind destinationKind = streamed ? kFileKindAvi : FileKindOfPath(destination);
    if (auto problem = KindProblem(source, kind, destination, destinationKind)) {
      return std::move(*problem);
    }
    const auto [clash, added] = sourceOfOutput.emplace(destination, source);
    if (!added) {
      return UsageError{Format(Localized(RunText::kOutputsOneName),
                               {ShownName(clash->second), ShownName(source), ShownName(destination)})};
    }
    // Standard input and standard output are not one file.
    if (!streamed && sources.contains(NormalPath(destination))) {
      return UsageError{
          Format(Localized(RunText::kOutputIsASource), {ShownName(source), ShownName(destination)})};
    }
    if (outputFiles) {
      if (auto clash = outputFiles->Take(source, destination, destinationKind)) return *clash;
    }
    auto conversion = MakeConversion(request.options, source, destination);
    if (auto* problem = std::get_if<UsageError>(&conversion)) return std::move(*problem);
    conversions.push_back(std::get<Conversion>(std::move(conversion)));
    conversions.back().toStandardOutput = streamed;
  }
  return conversions;
}

FrmToAviJob FrmToAviJobOf(const Conversion& conversion, bool replace, unsigned workers) {
  FrmToAviJob job;
  job.source = conversion.source;
  job.destination = conversion.destination;
  job.toStandardOutput = conversion.toStandardOutput;
  job.pictureType = conversion.pictureType;
  job.mosaic = conversion.mosaic;
  job.lossless = conversion.lossless;
  job.frameRate = conversion.frameRate;
  job.range = conversion.range;
  job.flipVertical = conversion.flipVertical;
  job.fillGaps = !conversion.packed;
  job.follow = conversion.follow;
  job.readsArrivingRecords = true;
  job.openDml = !conversion.split;
  // The check and the creation are one step.
  if (!replace && !conversion.toStandardOutput) job.existing = ExistingDestination::kRefuse;
  job.workers = workers;
  return job;
}

AviToFrmJob AviToFrmJobOf(const Conversion& conversion, bool replace, unsigned workers) {
  AviToFrmJob job;
  job.source = conversion.source;
  job.destination = conversion.destination;
  job.pictureType = conversion.pictureType;
  if (conversion.mosaic) job.mosaic = conversion.mosaic->pattern;
  job.nativeSamples = true;
  job.restoreFields = conversion.restoreFields;
  job.range = conversion.range;
  job.flipVertical = conversion.flipVertical;
  job.skipEmptyChunks = !conversion.packed;
  // One sync at the end: a record on disk before the next frame costs a
  // disk round trip each, and the file is cut back to whole records on any
  // failure all the same.
  job.syncEveryRecord = false;
  if (!replace) job.existing = ExistingDestination::kRefuse;
  job.workers = workers;
  return job;
}
