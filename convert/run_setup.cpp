/*
 * Passes the program's codec log setting on to the AVI services.
 */
#include "convert/run_setup.h"

#include "platform/avi/avi_file_services.h"

void SetUpRuns(const RunSetup& setup) { SetCodecLog(setup.codecLog); }
