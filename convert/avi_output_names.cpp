#include "convert/avi_output_names.h"

std::string AviOutputName(const std::string& destination, uint32_t fileCount, uint32_t index) {
  if (fileCount <= 1) return destination;
  const std::size_t nameStart =
      destination.rfind('/') == std::string::npos ? 0 : destination.rfind('/') + 1;
  const std::size_t extension = destination.rfind(".avi");
  const std::size_t baseLength =
      extension != std::string::npos && extension >= nameStart ? extension : destination.size();
  return destination.substr(0, baseLength) + "-" + std::to_string(index) + ".avi";
}
