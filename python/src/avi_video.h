#pragma once

#include <string>

#include <pybind11/pybind11.h>

// torvex.Video and torvex.VideoFrame: the frames of the video stream of an
// AVI file that the converter takes, decoded by the AVI services.
void RegisterAviVideo(pybind11::module_& module);

// torvex.Video of the AVI file `path`; raises torvex.ReadError.
pybind11::object OpenAviVideo(const std::string& path);
