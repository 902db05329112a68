// The reads and writes of the two conversion runs without any picture
// coding, the floor the whole-command benchmark measures the runs against:
//   torvex-io-twin frm-to-avi SOURCE.frm DESTINATION.avi
//     reads every record as the FRM-to-AVI run does and writes one key frame
//     of the bitmap size per record, through the same AVI services;
//   torvex-io-twin avi-to-frm SOURCE.avi DESTINATION.frm
//     fetches every frame as the AVI-to-FRM run does and writes a UYVY-8
//     record of the frame's size per frame in one write, each flushed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/avi_handles.h"
#include "convert/avi_output_format.h"
#include "convert/frm_source_file.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "frame/frm_record_walk.h"
#include "platform/avi/avi_file_services.h"
#include "platform/file/file.h"

namespace {

// Goes through the source twice: first to collect the headers, since the stream's size and length
// must be known before it is created, then to read each picture and write a sample for it. Returns
// 0 when done and 1 on a failure it detects.
int FrmToAvi(const std::string& source, const std::string& destination) {
  CFile frm;
  if (!frm.Open(source, CFile::modeRead | CFile::shareExclusive)) return 1;
  std::vector<FrmFrameHeader> headers;
  {
    CFileRecordSource counted(frm);
    FrmRecordWalk walk(counted);
    while (const std::optional<FrmWalkedRecord> record = walk.Next()) {
      // Header pieces add no sample; every other kind of record does, and headers.size() becomes
      // the number of samples written.
      if (record->kind != FrmWalkedRecord::Kind::kHeaderPiece) headers.push_back(record->header);
    }
  }
  // Also guards the calls to headers.back() below, which need at least one element.
  if (headers.empty()) return 1;
  // The first walk has moved the file position, so the second must start again from the beginning.
  frm.Seek(0, CFile::begin);
  // The last record's dimensions set the bitmap size for the whole stream, whatever the earlier
  // records say.
  const int32_t width = headers.back().width;
  const int32_t height = headers.back().height;
  const std::size_t imageSize = Bitmap24Stride(width) * static_cast<std::size_t>(height);
  PAVIFILE rawFile = nullptr;
  if (AVIFileOpenA(&rawFile, destination.c_str(), OF_CREATE | OF_SHARE_DENY_NONE | OF_WRITE,
                   nullptr) != AVIERR_OK) {
    return 1;
  }
  // The handles are declared in the order file, then stream, so on every return the stream's
  // handle is destroyed before the file's.
  const AviFileHandle file(rawFile);
  AVISTREAMINFOA description = AviOutputStream(30000, width, height);
  description.dwLength = static_cast<uint32_t>(headers.size());
  PAVISTREAM rawStream = nullptr;
  if (AVIFileCreateStreamA(file.get(), &rawStream, &description) != AVIERR_OK) return 1;
  const AviStreamHandle stream(rawStream);
  const BITMAPINFOHEADER format = AviOutputFormat(width, height, static_cast<uint32_t>(imageSize));
  if (AVIStreamSetFormat(stream.get(), 0, &format, sizeof format) != AVIERR_OK) return 1;
  std::vector<uint8_t> picture;
  // Zero-filled once and written unchanged for each record, so no time goes into making pixels.
  std::vector<uint8_t> bitmap(imageSize, 0);
  CFileRecordSource records(frm);
  FrmRecordWalk walk(records);
  for (std::size_t sample = 0; sample < headers.size(); ++sample) {
    const std::optional<FrmWalkedRecord> record = walk.NextHeader();
    // One buffer serves all records; it allocates again only when a record is larger than any
    // before it.
    picture.resize(record->header.dataSize);
    // Reads from the current file position without a seek, so it depends on NextHeader having just
    // left the file at the start of this record's picture. Nothing may move the file between the
    // two calls.
    frm.Read(picture.data(), record->header.dataSize);
    if (AVIStreamWrite(stream.get(), static_cast<int32_t>(sample), 1, bitmap.data(),
                       static_cast<int32_t>(imageSize), AVIIF_KEYFRAME, nullptr,
                       nullptr) != AVIERR_OK) {
      return 1;
    }
  }
  return 0;
}

int AviToFrm(const std::string& source, const std::string& destination) {
  PAVIFILE rawFile = nullptr;
  if (AVIFileOpenA(&rawFile, source.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK) {
    return 1;
  }
  const AviFileHandle file(rawFile);
  PAVISTREAM rawStream = nullptr;
  if (AVIFileGetStream(file.get(), &rawStream, streamtypeVIDEO, 0) != AVIERR_OK) return 1;
  const AviStreamHandle stream(rawStream);
  // Declared after the stream and the file, and therefore destroyed before them.
  const AviFrameDecoderHandle decoder(AVIStreamGetFrameOpen(stream.get(), nullptr));
  if (!decoder) return 1;
  CFile frm;
  if (!frm.Open(destination, CFile::modeCreate | CFile::modeWrite)) return 1;
  const int64_t start = AVIStreamStart(stream.get());
  // Positions begin at the stream's own start, not necessarily at 0: a start of 5 and a length of
  // 10 give positions 5 to 14.
  const int64_t end = start + AVIStreamLength(stream.get());
  std::vector<uint8_t> record;
  for (int64_t position = start; position < end; ++position) {
    const void* dib = AVIStreamGetFrame(decoder.get(), position);
    if (dib == nullptr) return 1;
    BITMAPINFOHEADER bitmap;
    // Copied into a local because the frame arrives as an untyped pointer; the fields are then
    // read without assuming its alignment.
    std::memcpy(&bitmap, dib, sizeof bitmap);
    // A negative biHeight marks a top-down bitmap, so -1080 and 1080 both give 1080 rows.
    const int32_t height = bitmap.biHeight < 0 ? -bitmap.biHeight : bitmap.biHeight;
    const FrmRecordSizing sizing = *SizeFrmRecord(PictureType::kUyvy8, bitmap.biWidth, height);
    // Header and picture share one buffer so that a single write covers the record. The header's
    // bytes stay zero: resize clears new elements and nothing fills them later.
    record.resize(kFrmHeaderSize + sizing.dataSize);
    // The picture's first bytes stand in for its encoding.
    const std::size_t pixels = Bitmap24Stride(bitmap.biWidth) * static_cast<std::size_t>(height);
    // The pixels are taken to follow the bitmap header directly. The smaller of the two sizes
    // bounds the copy, so it neither reads past the bitmap nor writes past the record.
    std::memcpy(record.data() + kFrmHeaderSize,
                static_cast<const uint8_t*>(dib) + sizeof(BITMAPINFOHEADER),
                std::min<std::size_t>(sizing.dataSize, pixels));
    frm.Write(record.data(), static_cast<uint32_t>(record.size()));
    frm.Flush();
  }
  frm.Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The exit code is the run's own result, 0 or 1; a wrong argument count or an unknown mode ends
  // with the usage text and 2.
  if (argc == 4 && std::strcmp(argv[1], "frm-to-avi") == 0) return FrmToAvi(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "avi-to-frm") == 0) return AviToFrm(argv[2], argv[3]);
  std::fputs("usage: torvex-io-twin frm-to-avi|avi-to-frm SOURCE DESTINATION\n", stderr);
  return 2;
}
