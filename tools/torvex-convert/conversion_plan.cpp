#include "tools/torvex-convert/conversion_plan.h"

#include <filesystem>
#include <map>
#include <set>

#include "convert/conversion_checks.h"
#include "convert/file_kind.h"

namespace {

std::optional<int32_t> SelectionOf(PictureType type) {
  for (int32_t position = 0; PictureTypeForSelection(position); ++position) {
    if (*PictureTypeForSelection(position) == type) return position;
  }
  return std::nullopt;
}

// The path with "." and ".." steps and doubled slashes taken out, as far as
// that can be told from the text.
std::string NormalPath(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

std::string TypeNameOf(PictureType type) {
  return std::string(*PictureTypeName(static_cast<int32_t>(type)));
}

// The settings of one conversion; a problem when its type cannot be used.
std::variant<Conversion, UsageError> MakeConversion(const ConvertOptions& options,
                                                    const std::string& source,
                                                    const std::string& destination) {
  Conversion conversion;
  ConversionSettings& settings = conversion.settings;
  settings.sourcePath = source;
  settings.destinationPath = destination;
  settings.sourceKind = FileKindOfPath(source);
  settings.destinationKind = FileKindOfPath(destination);
  settings.flipVertical = options.flipVertical;
  settings.frameRateMilli = options.frameRate.rate;
  conversion.frameRateScale = options.frameRate.scale;
  const TypeOption& type = options.type;
  if (settings.sourceKind == kFileKindFrm) {
    settings.pictureSelection = -1;
    if (type.rule == TypeRule::kForced) {
      settings.pictureSelection = SelectionOf(type.forced).value_or(-1);
      conversion.decodeAs = type.forced;
    }
  } else if (type.rule == TypeRule::kDefault) {
    settings.pictureSelection = 0;
  } else if (type.rule == TypeRule::kAuto) {
    // The run refuses to write without a type, with its own message.
    settings.pictureSelection = -1;
  } else if (const std::optional<int32_t> position = SelectionOf(type.forced)) {
    settings.pictureSelection = *position;
  } else {
    return UsageError{TypeNameOf(type.forced) +
                      " は FRM に書けないピクチャタイプです (書けるのは UYVY YUY2 RAW-8 RAW-10 "
                      "RAW-12 VYUY YVYU)"};
  }
  return conversion;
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
    return UsageError{"複数の変換元の後には既存のディレクトリを指定して下さい: " +
                      request.destination};
  }
  const bool streamed = !batch && request.destination == "-";
  std::vector<Conversion> conversions;
  std::map<std::string, std::string> sourceOfOutput;
  std::set<std::string> sources;
  for (const std::string& source : request.sources) sources.insert(NormalPath(source));
  for (const std::string& source : request.sources) {
    const FileKind kind = FileKindOfPath(source);
    if (streamed && kind != kFileKindFrm) {
      return UsageError{"標準出力 (-) へは FRM ファイルから変換した AVI だけを書けます: " + source};
    }
    const std::string destination =
        batch ? OutputNameInDirectory(request.destination, source, kind) : request.destination;
    const FileKind destinationKind = streamed ? kFileKindAvi : FileKindOfPath(destination);
    if (const auto problem = CheckFileKinds(kind, destinationKind)) {
      return UsageError{batch ? std::string(*problem) + ": " + source : std::string(*problem),
                        true};
    }
    const auto [clash, added] = sourceOfOutput.emplace(destination, source);
    if (!added) {
      return UsageError{"変換先が同じ名前になります: " + clash->second + " と " + source + " (" +
                        destination + ")"};
    }
    if (sources.contains(NormalPath(destination))) {
      return UsageError{"変換先が他の変換元と同じファイルです: " + source + " の変換先 " +
                        destination};
    }
    auto conversion = MakeConversion(request.options, source, destination);
    if (auto* problem = std::get_if<UsageError>(&conversion)) return std::move(*problem);
    conversions.push_back(std::get<Conversion>(std::move(conversion)));
    conversions.back().streamed = streamed;
    conversions.back().settings.destinationKind = destinationKind;
  }
  return conversions;
}
