#pragma once

#include "platform/dialog/dialog_template.h"

// Dialog template 102, the main conversion dialog.
const DialogTemplate& MainDialogTemplate();
// Dialog template 100, the about box.
const DialogTemplate& AboutDialogTemplate();
