#pragma once

#include <pybind11/pybind11.h>

// torvex.info: what torvex-convert --info --json gives for one file.
void RegisterFileInfo(pybind11::module_& module);
