#pragma once

#include <pybind11/pybind11.h>

// torvex.convert: the conversions of torvex-convert in this process.
void RegisterConversion(pybind11::module_& module);
