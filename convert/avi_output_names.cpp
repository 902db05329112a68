/*
 * Builds numbered output names by putting "-index" before the extension.
 */
#include "convert/avi_output_names.h"

#include "convert/file_kind.h"

std::string AviOutputName(const std::string& destination, uint32_t fileCount, uint32_t index) {
  if (fileCount <= 1) return destination;
  // Searching past the last slash keeps a folder named clips.avi from matching.
  const std::size_t slash = destination.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t found =
      FindLastIgnoringCase(std::string_view(destination).substr(nameStart), ".avi");
  const std::string number = "-" + std::to_string(index);
  if (found == std::string::npos) return destination + number + ".avi";
  const std::size_t extension = nameStart + found;
  // Text after the extension is dropped: a.avi.bak with index 1 gives a-1.avi.
  return destination.substr(0, extension) + number + destination.substr(extension, 4);
}
