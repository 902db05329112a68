#pragma once

#include "tools/torvex-convert/command_line.h"

// --info: prints what each file holds, as aligned text or one JSON
// document, on standard output; files that cannot be read are named on
// standard error (in the JSON document too). Gives the exit status: 0 when
// every file was read, else 1.
int PrintFileInfo(const InfoRequest& request);
