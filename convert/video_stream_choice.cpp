/*
 * Looks through the file's streams in index order and keeps the best picture stream so far; a
 * stream that cannot be opened or described ends the search, even when a usable one was already
 * found.
 */
#include "convert/video_stream_choice.h"

#include <utility>

VideoStreamChoice ChooseVideoStream(PAVIFILE file, uint32_t streams) {
  VideoStreamChoice choice;
  uint16_t chosenPriority = 0;
  for (uint32_t k = 0; k < streams; ++k) {
    PAVISTREAM raw = nullptr;
    if (AVIFileGetStream(file, &raw, 0, static_cast<int32_t>(k)) != AVIERR_OK) {
      return {nullptr, RunMessage::kGetStream, AviFileFailure(file), 0};
    }
    AviStreamHandle stream(raw);
    AVISTREAMINFOA info{};
    if (AVIStreamInfoA(stream.get(), &info, sizeof info) != AVIERR_OK) {
      return {nullptr, RunMessage::kStreamInfo, AviStreamFailure(stream.get()), 0};
    }
    if (!IsPictureStream(info.fccType)) continue;
    // Strictly less, so of priorities 2, 1, 1 the stream at index 1 is kept.
    if (!choice.stream || info.wPriority < chosenPriority) {
      choice.stream = std::move(stream);
      choice.index = k;
      chosenPriority = info.wPriority;
    }
  }
  if (!choice.stream) choice.failure = RunMessage::kNoVideoStream;
  return choice;
}
