#include <csignal>

#include "platform/dialog/win_app.h"

int main(int argc, char** argv) {
  // A write past the file-size limit then fails with EFBIG and the run
  // reports it as a failed write, instead of the process being killed.
  std::signal(SIGXFSZ, SIG_IGN);
  return AfxWinMain(argc, argv);
}
