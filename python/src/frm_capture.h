#pragma once

#include <pybind11/pybind11.h>

// torvex.Capture and torvex.Record: the records of an FRM file, their
// pictures as views of a private read-only mapping of the file.
void RegisterFrmCapture(pybind11::module_& module);

// torvex.Capture of the FRM file `path`; raises torvex.ReadError.
pybind11::object OpenFrmCapture(const std::string& path);
