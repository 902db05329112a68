/*
 * Puts the parts of a read failure into one line of text and makes chunk ids readable for it.
 */
#include "platform/avi/avi_read_failure.h"

#include <cstdio>

#include "platform/avi/riff_fourcc.h"

std::string AviReadFailure::Text() const {
  return "offset " + std::to_string(offset) + ", " + subject + ": expected " + expected +
         ", found " + found;
}

AviReadFailure StoppedReading(uint64_t offset, std::string subject) {
  return {AviReadFailure::Kind::kStopped, offset, std::move(subject), "the rest read",
          "a request to stop"};
}

std::string FourCcText(uint32_t code) {
  const std::string characters = FourCcCharacters(code, '\0');
  // A single NUL sends the whole code to hex, so no text mixes the two forms.
  if (characters.find('\0') == std::string::npos) return "'" + characters + "'";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", code);
  return hex;
}
