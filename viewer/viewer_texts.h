#pragma once

#include <QString>

// The viewer's own texts, in Japanese or English.
enum class ViewerText {
  kFileMenu, kOpen, kOpenSecond, kExportPng, kCopy, kConvert, kQuit,
  kViewMenu, kZoomIn, kZoomOut, kZoomFit, kZoomActual, kFlip,
  kTypeMenu, kOwnType, kBayerMenu, kNoBayer,
  kCompareMenu, kSideBySide, kDifference, kByPosition, kByFrameNumber,
  kPlayMenu, kPlay, kRate, kGoTo,
  kWidth, kHeight, kType, kBitDepth, kFrameNumber, kDataSize, kReserved, kOffset,
  kCodec, kPosition, kRecords, kWalking, kGap, kSizeChange, kTypeChange, kCutShort,
  kPsnr, kLargestDifference, kRawSamples, kDecodedPixels, kDiffers,
  kOpenFailed, kFrameFailed, kCaptureFiles, kPngFiles, kExportFailed, kNoFrame,
};

// Japanese when the user's locale is (LC_ALL, else LC_MESSAGES, else
// LANG, the first that is set and not empty, begins with "ja").
bool UserWantsJapanese();
// Whether texts are Japanese; set once at the start, by default from the
// user's locale.
void SetViewerJapanese(bool japanese);
QString Text(ViewerText text);
