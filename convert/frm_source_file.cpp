#include "convert/frm_source_file.h"

std::size_t CFileRecordSource::Read(std::span<uint8_t> into) {
  return file_.Read(into.data(), static_cast<uint32_t>(into.size()));
}

void CFileRecordSource::Skip(uint64_t bytes) {
  file_.Seek(static_cast<int64_t>(bytes), CFile::current);
}
