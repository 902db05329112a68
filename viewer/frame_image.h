#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

#include "viewer/capture.h"

// The decoded picture as shown: RGB, top line first.
QImage ImageOf(const LoadedFrame& frame);

// The frame as PNG: a RAW-10 or RAW-12 record shown as grey, as 16-bit grey
// samples scaled up by bit replication with an sBIT chunk of the depth;
// anything else as the 8-bit RGB picture shown.
QByteArray PngOf(const LoadedFrame& frame);

// The thumbnail of a picture: fitted into size x size, never enlarged.
QImage ThumbnailOf(const QImage& picture, int size);

// The first record of an FRM file decoded as its own type with the flip,
// read within `limit` bytes of picture and of bitmap; none of the file is
// read past that record.
LoadedFrame LoadFirstFrmRecord(const std::string& path, uint64_t limit);
