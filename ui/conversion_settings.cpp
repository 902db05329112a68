/*
 * Copies the dialog's settings into a job for either direction; only the FRM to AVI job takes a
 * frame rate.
 */
#include "ui/conversion_settings.h"

#include "frame/picture_type.h"

FrmToAviJob FrmToAviJobOf(const ConversionSettings& settings) {
  FrmToAviJob job;
  job.source = settings.sourcePath;
  job.destination = settings.destinationPath;
  job.pictureType = PictureTypeForSelection(settings.pictureSelection);
  // Kept as a fraction, so 29970 stands for exactly 29.97 and the default 30000 for 30.
  job.frameRate = {settings.frameRateMilli, 1000};
  job.flipVertical = settings.flipVertical != 0;
  return job;
}

AviToFrmJob AviToFrmJobOf(const ConversionSettings& settings) {
  AviToFrmJob job;
  job.source = settings.sourcePath;
  job.destination = settings.destinationPath;
  job.pictureType = PictureTypeForSelection(settings.pictureSelection);
  job.flipVertical = settings.flipVertical != 0;
  return job;
}
