#include "ui/torvex_app.h"

// The one application object; the framework's entry point runs it.
CTorvexApp theApp;
