// Top-view depth images of point clouds: a pixel per resolution step in x
// (columns) and y (rows) from the cloud's minimum, its grey value the height
// z scaled onto 1..largest value of the bit depth, 0 where no point falls.
// The highest z of a pixel wins; points with a non-finite coordinate are left
// out. Codes are those of the pseudo-colour images (QxLvPointCloud.h).
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "kernel/QxSurface.h"

namespace QxImageUtils {

// Width and height of the depth image of count points of layout type.
// keErrorCode_PCEmptyInput (null arguments, no finite point),
// keErrorCode_PCBadPointType, keErrorCode_PCZeroResolution (a resolution not
// above 1e-7), keErrorCode_PCNoMemory (more than 16384 pixels per side).
int GetDepthMapImageSize(int type, const void* points, uint32_t count, const SQxDepthMapImgCtlPara* para,
                         uint32_t& width, uint32_t& height);
// Fills image, whose pData holds nSize bytes for nWidth x nHeight pixels of
// the bit depth (8: Mono8, 16: Mono16 in host order), and sets its type,
// bits and channels. Codes of GetDepthMapImageSize; keErrorCode_PCNoMemory
// when the record does not hold the image.
int GenerateDepthMapImage(int type, const void* points, uint32_t count, const SQxDepthMapImgCtlPara* para,
                          SQxLvImageData* image);
// An 8-bit depth image at value cloud units per pixel in x and y over the
// cloud's own height range, in a new surface from pool (the caller owns
// *out). Codes of GetDepthMapImageSize; keErrorCode_InvalidParam without pool.
int GenerateGrayImage(int type, const void* points, uint32_t count, IQxSurfacePool* pool, float value,
                      IQxSurface** out);

}  // namespace QxImageUtils
