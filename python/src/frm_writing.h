#pragma once

#include <pybind11/pybind11.h>

// torvex.write: FRM records from arrays.
void RegisterFrmWriting(pybind11::module_& module);
