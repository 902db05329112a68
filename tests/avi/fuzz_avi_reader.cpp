// libFuzzer target: any bytes as an AVI file through every reading operation.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/avi/avi_file_services.h"
#include "platform/avi/codec_module_loader.h"
#include "tests/avi/avi_reader_walk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetCodecLog(false);
  // Opened before the first input, so that its coverage counts from the
  // start.
  LoadCodecModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int descriptor = memfd_create("fuzz.avi", MFD_CLOEXEC);
  if (descriptor < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(descriptor, data + done, size - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  if (done == size) WalkAviFile(("/proc/self/fd/" + std::to_string(descriptor)).c_str());
  close(descriptor);
  return 0;
}
